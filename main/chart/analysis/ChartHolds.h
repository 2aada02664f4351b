// Held traces beside the live line: Max hold (M) and Min hold (N) keep,
// pixel by pixel, the largest and the smallest of every line that came
// after they were turned on (the line on show then is not counted; the
// next one starts them); Keep trace (K) keeps a copy of the line drawn now;
// Clear held traces (Delete, greyed while nothing is held) drops them all,
// as do closing the camera and a
// change of averaging or dark: the kept copy goes, and the holds still on
// start again at the next line. Each is drawn in its own colour under the
// live line, with a legend, and is a column of the copied line.
//
// The holds take every raw line in one pass over its pixels, and are drawn
// with the dark taken off as the line is. While averaging, what is held is
// the mean as each redraw makes it: it moves by a fraction of a line per
// line, so nothing between two redraws is lost to the eye. UI thread.
#pragma once

#include "main/chart/ChartTool.h"

#include <QColor>
#include <QCoreApplication>
#include <QPolygonF>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QAction;

class TChartHolds : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartHolds)

public:
    enum TTrace { Max, Min, Kept, TRACES };

    void Attach(TChartHost &host, TChartMenu &menu) override;
    void LineReceived(TChartHost &host, const uint16_t *counts, int n) override;
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void Columns(const TChartHost &host, TLineColumns &columns) const override;
    void Boxes(const TChartHost &host, const TChartView &view, std::vector<QRect> &boxes) const override;
    void PaintUnder(TChartHost &host, QPainter &p, const TChartView &view) override;
    void Paint(TChartHost &host, QPainter &p, const TChartView &view) override;
    void Restart(TChartHost &) override { Clear(); }

    // The larger and the smaller of `hi`/`lo` and counts[0..n-1], in place:
    // one pass the compiler turns into vector instructions.
    static void Hold(uint16_t *hi, uint16_t *lo, const uint16_t *counts, int n);

private:
    struct TTraceState {
        QAction *entry = nullptr;
        bool on = false;       // asked for (the holds: running)
        bool started = false;  // has values: on show
        std::vector<double> shown;  // as drawn, made at each redraw
    };
    void SetOn(TChartHost &host, TTrace trace, bool on);
    void Clear();
    // Clear held traces enabled while a trace is on show.
    void SyncClear();
    QString Header(TTrace trace) const;
    // The legend's box at the plot's top left; empty with no trace on show.
    QRect Legend(const TChartView &view) const;

    std::array<TTraceState, TRACES> FTraces;
    QAction *FClear = nullptr;
    bool FHoldMean = false;       // the holds run on the mean, per redraw
    std::vector<uint16_t> FHi, FLo;  // the raw lines' holds
    std::vector<double> FHiMean, FLoMean;
    QPolygonF FPolyline;  // reused
};
