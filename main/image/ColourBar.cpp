/*
 * Paints the image's colour scale with its tick labels, and a swatch for saturated pixels when the
 * map marks them. Paint keeps the finished picture and calls Draw only when something it compares
 * has changed; otherwise a repaint is a single pixmap copy. Ticks yields image levels, which
 * Labels turns into text in the scale's quantity.
 */
#include "main/image/ColourBar.h"

#include "main/data/figures/NumberText.h"
#include "main/view/ChartStyle.h"
#include "main/view/TextPictures.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTickLength = 3;
constexpr int kMarkHeight = 6;  // the saturation mark's swatch under the bar
constexpr int kMarkGap = 3;

}  // namespace

std::array<int, TColourBar::TICKS> TColourBar::Ticks(TLevels levels)
{
    // Evenly spaced from low to high, both ends included, then rounded to whole levels.
    std::array<int, TICKS> ticks{};
    for (int i = 0; i < TICKS; ++i)
        ticks[static_cast<size_t>(i)] =
            static_cast<int>(std::lround(levels.low + (levels.high - levels.low) * double(i) / (TICKS - 1)));
    return ticks;
}

std::array<QString, TColourBar::TICKS> TColourBar::Labels(TLevels levels, const TImageScale &scale)
{
    const std::array<int, TICKS> ticks = Ticks(levels);
    std::array<QString, TICKS> labels;
    if (scale.Counts()) {
        for (int i = 0; i < TICKS; ++i)
            labels[static_cast<size_t>(i)] = NumberText::Screen(ticks[static_cast<size_t>(i)]);
        return labels;
    }
    const double step = (scale.Value(levels.high) - scale.Value(levels.low)) / (TICKS - 1);
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 gives 2, a step of 25
    // gives 0, and never more than the quantity has. A step of 0 has no logarithm to use, so the
    // quantity's own decimals serve.
    const int decimals = step > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0,
                                               scale.Quantity().decimals)
                                  : scale.Quantity().decimals;
    // The text is worked out from the rounded level, so it is the value of that level and not of
    // the exact fraction.
    for (int i = 0; i < TICKS; ++i)
        labels[static_cast<size_t>(i)] = TImageScale::Text(scale.Value(ticks[static_cast<size_t>(i)]), decimals);
    return labels;
}

void TColourBar::Paint(QPainter &p, const TColourMap &map, const TImageScale &scale, const QRect &room,
                       const QFont &font, qreal ratio)
{
    if (room.width() <= BAR_WIDTH || room.height() <= 2 * kMarkHeight)
        return;
    // Compared in device-independent pixels, as the room is; at a ratio of 2 the pixmap's raw size
    // would be double and never match.
    if (FPicture.isNull() || FPicture.deviceIndependentSize().toSize() != room.size() ||
        FPalette != map.Palette() || !(FLevels == map.Levels()) || FMarked != map.MarksSaturated() || !(FScale == scale))
        Draw(map, scale, room.size(), font, ratio);
    p.drawPixmap(room.topLeft(), FPicture);
}

void TColourBar::Draw(const TColourMap &map, const TImageScale &scale, const QSize &size, const QFont &font,
                      qreal ratio)
{
    FScale = scale;
    FPalette = map.Palette();
    FLevels = map.Levels();
    FMarked = map.MarksSaturated();
    FPicture = newPicture(size, Qt::transparent, ratio);
    QPainter p(&FPicture);
    const QFontMetrics metrics(font);
    const int half = metrics.height() / 2;
    const int barLeft = size.width() - BAR_WIDTH;
    // Half a text height stays free at both ends so that the outermost labels, centred on their
    // ticks, are not cut off. With a height of 200 and text 14 high, the bar runs from 7 to 192,
    // or to 183 with the mark.
    const int top = half, bottom = size.height() - 1 - half - (FMarked ? kMarkHeight + kMarkGap : 0);
    for (int y = top; y <= bottom; ++y) {
        // The position runs from 0 at the bottom to 1 at the top; the divisor is at least 1 for a
        // bar of a single row.
        p.setPen(QColor(map.At(double(bottom - y) / std::max(1, bottom - top))));
        p.drawLine(barLeft, y, size.width() - 1, y);
    }
    // In the same example the swatch fills rows 187 to 192, ending where an unmarked bar would.
    if (FMarked)
        p.fillRect(QRect(barLeft, bottom + kMarkGap + 1, BAR_WIDTH, kMarkHeight), TColourMap::SATURATED_MARK);
    p.setFont(font);
    const std::array<QString, TICKS> labels = Labels(FLevels, scale);
    for (int i = 0; i < TICKS; ++i) {
        // Counted up from the bottom, so that the first tick, the low level, meets the colour of
        // position 0.
        const int y = bottom - static_cast<int>(std::lround((bottom - top) * double(i) / (TICKS - 1)));
        p.setPen(kLabelColor);
        p.drawLine(barLeft - kTickLength, y, barLeft - 1, y);
        p.drawText(QRect(0, y - half, barLeft - kTickLength - 2, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                   labels[static_cast<size_t>(i)]);
    }
}
