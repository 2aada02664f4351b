/*
 * Offers the choices of TLineAverage as exclusive menu entries and hands the picked number of
 * lines to the host's line, which holds the setting. Nothing is stored here but the entries, so
 * their check marks and the corner text are read back from the line.
 */
#include "main/chart/line/ChartAveraging.h"

#include "main/chart/ChartMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>

void TChartAveraging::Attach(TChartHost &host, TChartMenu &menu)
{
    QMenu *submenu = menu.AddSubmenu(TChartMenu::Averaging, QCoreApplication::translate("TChartMenu", "Averaging"));
    auto *group = new QActionGroup(submenu);
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const int lines = TLineAverage::CHOICES[i];
        const QString text = lines == 1 ? QCoreApplication::translate("TChartMenu", "1 line")
                                        : QCoreApplication::translate("TChartMenu", "%1 lines").arg(lines);
        // The key counts up from Ctrl+1, so index 2 gets Ctrl+3; this works for up to nine
        // choices, as no digit key follows Key_9.
        FEntries[i] = menu.AddEntry(TChartMenu::Averaging, QStringLiteral("averaging%1").arg(lines), text,
                                    QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(i))), true, submenu);
        group->addAction(FEntries[i]);
        QObject::connect(FEntries[i], &QAction::triggered, FEntries[i], [this, &host, lines] { Set(host, lines); });
    }
    FEntries[0]->setChecked(true);
}

// Takes effect at once.
void TChartAveraging::Set(TChartHost &host, int lines)
{
    if (lines != host.Line().Averaging()) {
        host.Line().SetAveraging(lines);
        host.FollowQuantity();
        host.Redraw();
    }
    // Runs even when nothing changed, so the check marks show what the line really uses.
    for (size_t i = 0; i < FEntries.size(); ++i)
        FEntries[i]->setChecked(TLineAverage::CHOICES[i] == host.Line().Averaging());
}

QString TChartAveraging::Text(int lines)
{
    return lines > 1 ? tr("mean of %1 lines").arg(QLocale().toString(lines)) : QString();
}

void TChartAveraging::CornerLines(const TChartHost &host, TCornerLines &lines) const
{
    lines.append({Text(host.Line().Averaging())});
}
