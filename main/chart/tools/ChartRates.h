// The data and display rates while lines come: lines received and redraws
// per second, over windows of about half a second, in the corner while
// lines come. UI thread.
#pragma once

#include "main/chart/ChartTool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class TChartRates : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartRates)

public:
    static constexpr qint64 WINDOW_NS = 500'000'000;
    // The rates go this long after the last line.
    static constexpr int HOLD_MS = 1000;

    void Attach(TChartHost &host, TChartMenu &menu) override;
    void Paced(TChartHost &host) override;
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;
    // The camera closed: no rates until lines come again.
    void Restart(TChartHost &) override;

    // At each redraw of new data: `lines` received and `redraws` made so far
    // (running totals), `nowNs` from a monotonic clock. The first call after
    // Stop starts a window; the call that ends one sets Text.
    void Update(quint64 lines, quint64 redraws, qint64 nowNs);
    // Lines stopped coming: Text empties until a window has passed again.
    void Stop();

    // "N lines/s   M redraws/s" in the user's locale; empty while no window
    // has passed since lines began to come.
    const QString &Text() const { return FText; }

private:
    bool FRunning = false;
    qint64 FWindowStart = 0;  // ns
    quint64 FLines = 0;       // `lines` when the window began
    quint64 FRedraws = 0;     // `redraws` when the window began
    QString FText;
    QElapsedTimer FClock;  // the rates' time, from the chart's construction
    quint64 FRedrawn = 0;  // redraws of new lines
    QTimer FHold;
};
