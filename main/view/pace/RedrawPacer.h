// Merges redraw requests, so that a view redraws at most once a display
// frame however fast lines come: each view that follows the lines has one.
// UI thread.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class TRedrawPacer
{
public:
    // 17 ms keeps the rate under a 60 Hz display's.
    static constexpr int INTERVAL_MS = 17;
    // Figures worked out from the lines (the statistics, the automatic
    // levels) are made anew at most this often: cheaper, and readable.
    static constexpr int FIGURES_INTERVAL_MS = 250;

    // `redraw` runs at most every INTERVAL_MS, after a Request.
    explicit TRedrawPacer(std::function<void()> redraw);

    // The next redraw as soon as the interval since the last one allows.
    void Request();

private:
    std::function<void()> FRedraw;
    QTimer FTimer;
    QElapsedTimer FSince;  // since the last redraw
};
