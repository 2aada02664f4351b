#include "main/chart/tools/ChartSaturation.h"

#include "camera/CameraCodes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using UnitCameraDefs::MAX_COUNT;

namespace {

constexpr double kBar = 5;  // px: the bar's height, and its width beyond the run

}  // namespace

void TChartSaturation::Count(const std::vector<uint16_t> &counts)
{
    FPixels = static_cast<int>(std::count(counts.begin(), counts.end(), MAX_COUNT));
}

QString TChartSaturation::Text(int pixels)
{
    if (pixels <= 0)
        return {};
    return pixels == 1 ? tr("1 pixel saturated") : tr("%1 pixels saturated").arg(pixels);
}

void TChartSaturation::PaintBars(QPainter &p, const std::vector<uint16_t> &counts, double xMin, double xMax,
                             const TChartMapping &map) const
{
    if (FPixels == 0)
        return;
    // Hanging from the top count.
    const double y = map.y0 - MAX_COUNT * map.sy;
    p.setPen(Qt::NoPen);
    p.setBrush(kSaturatedColor);
    const int n = static_cast<int>(counts.size());
    const int first = std::max(0, static_cast<int>(std::floor(xMin)));
    const int last = std::min(n - 1, static_cast<int>(std::ceil(xMax)));
    for (int i = first; i <= last; ++i) {
        if (counts[i] != MAX_COUNT)
            continue;
        int j = i;
        while (j < last && counts[j + 1] == MAX_COUNT)
            ++j;
        p.drawRect(QRectF(map.x0 + i * map.sx - kBar / 2, y, (j - i) * map.sx + kBar, kBar));
        i = j;
    }
}

// From the raw line, not the line drawn: a saturated pixel is a fact about
// the camera's last line, which a mean or a dark would hide.
void TChartSaturation::Prepare(TChartHost &host, const TLineMade &made)
{
    if (made.newLine)
        Count(host.Line().Newest());
}

void TChartSaturation::CornerLines(const TChartHost &, TCornerLines &lines) const { lines.append({Text(FPixels), true}); }

void TChartSaturation::Paint(TChartHost &host, QPainter &p, const TChartView &view)
{
    PaintBars(p, host.Line().Newest(), view.xMin, view.xMax, view.map);
}
