/*
 * Puts the taking and subtracting of a dark in the menu, while the dark and its on/off state live
 * in the host's line. Each action changes the line first and then calls Sync, which copies the
 * line's state back to the entry.
 */
#include "main/chart/line/ChartDark.h"

#include "main/chart/ChartMenu.h"

#include <QAction>

void TChartDark::Attach(TChartHost &host, TChartMenu &menu)
{
    QAction *take = menu.AddEntry(TChartMenu::Dark, QStringLiteral("takeDark"),
                                  QCoreApplication::translate("TChartMenu", "Take dark"), QKeySequence(Qt::Key_D));
    FSubtract = menu.AddEntry(TChartMenu::Dark, QStringLiteral("subtractDark"),
                              QCoreApplication::translate("TChartMenu", "Subtract dark"),
                              QKeySequence(Qt::SHIFT | Qt::Key_D), true);
    QObject::connect(take, &QAction::triggered, take, [this, &host] { Take(host); });
    QObject::connect(FSubtract, &QAction::triggered, FSubtract, [this, &host](bool on) { SetSubtracted(host, on); });
    Sync(host);
}

void TChartDark::Take(TChartHost &host)
{
    host.Line().TakeDark();
    Sync(host);
    host.Redraw();
}

// The count axis follows the line, which may now go below zero.
void TChartDark::SetSubtracted(TChartHost &host, bool on)
{
    // The axis and the drawing are renewed only when the line reports true; the Sync below runs
    // either way, since the click has already toggled the entry.
    if (host.Line().SetDarkSubtracted(on)) {
        host.FollowQuantity();
        host.Redraw();
    }
    Sync(host);
}

void TChartDark::Restart(TChartHost &host)
{
    // Subtraction goes off while the dark is still held, and the last Sync then greys the entry
    // because HasDark has changed.
    SetSubtracted(host, false);
    host.Line().ClearDark();
    Sync(host);
}

void TChartDark::Sync(const TChartHost &host)
{
    FSubtract->setEnabled(host.Line().HasDark());
    FSubtract->setChecked(host.Line().DarkSubtracted());
}

QString TChartDark::Text(bool subtracted) { return subtracted ? tr("dark subtracted") : QString(); }

void TChartDark::CornerLines(const TChartHost &host, TCornerLines &lines) const
{
    lines.append({Text(host.Line().DarkSubtracted())});
}
