// The bench's only contact with the window's and the chart's own interface:
// every line the window is handed, and the line the chart shows.
#pragma once

#include "main/chart/LineChart.h"
#include "main/UnitMain.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

// UI thread: `seen` runs with every line the window hands its views.
inline void tapLines(TfmMain &window, std::function<void(const uint16_t *, int)> seen)
{
    QObject::connect(&window, &TfmMain::lineTaken, &window, std::move(seen), Qt::DirectConnection);
}

// The line on screen, as counts: the benches draw raw lines.
inline std::vector<uint16_t> chartCounts(const TLineChart &chart)
{
    const std::vector<double> &drawn = chart.DrawnLine();
    return std::vector<uint16_t>(drawn.begin(), drawn.end());
}

}  // namespace bench
