// The dark reference: Take dark (D) takes the line drawn now, before any
// subtraction (the mean while averaging); Subtract dark (Shift+D), only
// while a dark is held, subtracts it from each line drawn and lets the
// count axis reach below zero. A dark belongs to the camera it was taken
// with: it goes when the camera closes. The dark itself is the line's
// way's. UI thread.
#pragma once

#include "main/chart/ChartTool.h"

#include <QCoreApplication>

class QAction;

class TChartDark : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartDark)

public:
    void Attach(TChartHost &host, TChartMenu &menu) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;
    void Restart(TChartHost &host) override;

    // "dark subtracted" while it is; empty otherwise.
    static QString Text(bool subtracted);

private:
    void Take(TChartHost &host);
    void SetSubtracted(TChartHost &host, bool on);
    void Sync(const TChartHost &host);

    QAction *FSubtract = nullptr;  // checkable; enabled only with a dark
};
