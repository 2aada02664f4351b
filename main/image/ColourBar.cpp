#include "main/image/ColourBar.h"

#include "main/data/figures/NumberText.h"
#include "main/view/ChartStyle.h"
#include "main/view/TextPictures.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kTickLength = 3;
constexpr int kMarkHeight = 6;  // the saturation mark's swatch under the bar
constexpr int kMarkGap = 3;

}  // namespace

std::array<int, TColourBar::TICKS> TColourBar::Ticks(TLevels levels)
{
    std::array<int, TICKS> ticks{};
    for (int i = 0; i < TICKS; ++i)
        ticks[static_cast<size_t>(i)] =
            static_cast<int>(std::lround(levels.low + (levels.high - levels.low) * double(i) / (TICKS - 1)));
    return ticks;
}

void TColourBar::Paint(QPainter &p, const TColourMap &map, const QRect &room, const QFont &font, qreal ratio)
{
    if (room.width() <= BAR_WIDTH || room.height() <= 2 * kMarkHeight)
        return;
    if (FPicture.isNull() || FPicture.deviceIndependentSize().toSize() != room.size() ||
        FPalette != map.Palette() || !(FLevels == map.Levels()) || FMarked != map.MarksSaturated())
        Draw(map, room.size(), font, ratio);
    p.drawPixmap(room.topLeft(), FPicture);
}

void TColourBar::Draw(const TColourMap &map, const QSize &size, const QFont &font, qreal ratio)
{
    FPalette = map.Palette();
    FLevels = map.Levels();
    FMarked = map.MarksSaturated();
    FPicture = newPicture(size, Qt::transparent, ratio);
    QPainter p(&FPicture);
    const QFontMetrics metrics(font);
    const int half = metrics.height() / 2;
    const int barLeft = size.width() - BAR_WIDTH;
    const int top = half, bottom = size.height() - 1 - half - (FMarked ? kMarkHeight + kMarkGap : 0);
    for (int y = top; y <= bottom; ++y) {
        p.setPen(QColor(map.At(double(bottom - y) / std::max(1, bottom - top))));
        p.drawLine(barLeft, y, size.width() - 1, y);
    }
    if (FMarked)
        p.fillRect(QRect(barLeft, bottom + kMarkGap + 1, BAR_WIDTH, kMarkHeight), TColourMap::SATURATED_MARK);
    p.setFont(font);
    const std::array<int, TICKS> ticks = Ticks(FLevels);
    for (int i = 0; i < TICKS; ++i) {
        const int y = bottom - static_cast<int>(std::lround((bottom - top) * double(i) / (TICKS - 1)));
        p.setPen(kLabelColor);
        p.drawLine(barLeft - kTickLength, y, barLeft - 1, y);
        p.drawText(QRect(0, y - half, barLeft - kTickLength - 2, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                   NumberText::Screen(ticks[static_cast<size_t>(i)]));
    }
}
