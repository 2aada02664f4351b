#include "main/chart/tools/ChartStatistics.h"

#include "main/chart/ChartMenu.h"
#include "main/data/figures/NumberText.h"

#include <QAction>


QString TChartStatistics::Text(const TLineStatistics &s, const TLineQuantity &quantity)
{
    if (s.pixels == 0)
        return {};
    using NumberText::Screen;
    // Counts: whole, or two decimals for a mean or a line less its dark; a
    // ratio's values with their own.
    const bool counts = quantity.kind == TQuantityKind::Counts;
    const bool whole = counts && quantity.decimals == 0;
    const int decimals = counts ? (whole ? 0 : 2) : quantity.decimals;
    const int spread = whole ? 1 : decimals;
    return tr("min %1   max %2").arg(Screen(s.min, decimals), Screen(s.max, decimals)) + QLatin1Char('\n') +
           tr("mean %1   sd %2").arg(Screen(s.mean, spread), Screen(s.sd, spread)) + QLatin1Char('\n') +
           (s.pixels == 1 ? tr("1 pixel") : tr("%1 pixels").arg(Screen(s.pixels)));
}

void TChartStatistics::Attach(TChartHost &host, TChartMenu &menu)
{
    FEntry = menu.AddEntry(TChartMenu::Analysis, QStringLiteral("statistics"), tr("Statistics"),
                           QKeySequence(Qt::Key_S), true);
    QObject::connect(FEntry, &QAction::triggered, FEntry, [this, &host](bool on) { SetShown(host, on); });
    // The lines that came since the last computation, the last one
    // included, are counted at the next redraw.
    FPace.Attach(host);
}

void TChartStatistics::SetShown(TChartHost &host, bool on)
{
    FPace.SetShown(on);
    if (!on)
        FText.clear();
    FEntry->setChecked(on);
    host.Redraw();
}

void TChartStatistics::Prepare(TChartHost &host, const TLineMade &made)
{
    if (!FPace.TakeDue(host, made))
        return;
    const TChartView view = host.View();
    FText = Text(TLineStatistics::Of(host.Line().Drawn(), view.xMin, view.xMax), host.Line().Quantity());
}

void TChartStatistics::ViewChanged(TChartHost &) { FPace.Stale(); }

void TChartStatistics::CornerLines(const TChartHost &, TCornerLines &lines) const { lines.append({FText}); }
