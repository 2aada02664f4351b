// The statistics of the line drawn over the pixel range on show
// (TLineStatistics) in the corner. UI thread.
#pragma once

#include "main/chart/ChartTool.h"
#include "main/view/pace/FiguresPace.h"
#include "main/data/figures/LineStatistics.h"

#include <QCoreApplication>
#include <QString>

class QAction;

// Shown on request (S): the figures in the corner, computed at once for a
// new view or line setting, and anew at each tick while lines come, so
// that the corner's picture is not drawn anew with every redraw.
class TChartStatistics : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartStatistics)

public:
    void Attach(TChartHost &host, TChartMenu &menu) override;
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void ViewChanged(TChartHost &host) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;

    // "min A   max B", "mean C   sd D", "N pixels" (those with a value) on
    // three lines in the user's locale, in the line's `quantity`: whole
    // counts for raw counts, two decimals for other counts, a ratio's
    // values with its decimals. Empty for no pixel.
    static QString Text(const TLineStatistics &s, const TLineQuantity &quantity);

private:
    void SetShown(TChartHost &host, bool on);

    QAction *FEntry = nullptr;  // checkable
    TFiguresPace FPace;
    QString FText;
};
