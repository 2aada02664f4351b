// The bench's only contact with the chart's own interface: every line it is
// handed, and the line it shows.
#pragma once

#include "main/chart/LineChart.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

// UI thread: `seen` runs with every line the chart is handed.
inline void tapLines(TLineChart &chart, std::function<void(const uint16_t *, int)> seen)
{
    QObject::connect(&chart, &TLineChart::lineReceived, &chart, std::move(seen), Qt::DirectConnection);
}

// The line on screen, as counts: the benches draw raw lines.
inline std::vector<uint16_t> chartCounts(const TLineChart &chart)
{
    const std::vector<double> &drawn = chart.DrawnLine();
    return std::vector<uint16_t>(drawn.begin(), drawn.end());
}

}  // namespace bench
