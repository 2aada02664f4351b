/*
 * Adds a menu entry with the key F that measures the drawn line over the pixels on show and has
 * the host zoom to its range.
 */
#include "main/chart/tools/ChartFit.h"

#include "main/chart/ChartMenu.h"
#include "main/data/figures/LineStatistics.h"

#include <QAction>

void TChartFit::Attach(TChartHost &host, TChartMenu &menu)
{
    QAction *entry = menu.AddEntry(TChartMenu::View, QStringLiteral("fitCounts"),
                                   QCoreApplication::translate("TChartMenu", "Fit counts to line"), QKeySequence(Qt::Key_F));
    QObject::connect(entry, &QAction::triggered, entry, [&host] { Fit(host); });
}

// A flat line gets the smallest span a zoom allows, around it.
void TChartFit::Fit(TChartHost &host)
{
    const TChartView view = host.View();
    const TLineStatistics s = TLineStatistics::Of(host.Line().Drawn(), view.xMin, view.xMax);
    if (s.pixels == 0)
        return;
    // A line from 100 to 300 has a span of 200, so 10 is added at either end and 90 to 310 is
    // asked for.
    const double margin = MARGIN * (s.max - s.min);
    host.ShowCounts(s.min - margin, s.max + margin);
}
