// The colour bar beside the image: the palette from the low level at the
// bottom to the high level at the top, with labelled ticks in counts, and
// the saturation mark's colour below it when pixels are marked. Its
// picture is drawn anew only when the levels, palette or height change.
// UI thread.
#pragma once

#include "main/data/image/ImageScale.h"
#include "main/image/ColourMap.h"

#include <QFont>
#include <QPixmap>
#include <QRect>

class QPainter;

class TColourBar
{
public:
    static constexpr int BAR_WIDTH = 10;  // px
    static constexpr int TICKS = 5;       // labelled, the two levels among them

    // The bar along the right edge of `room` (which holds the labels to
    // its left) from its top to its bottom.
    void Paint(QPainter &p, const TColourMap &map, const TImageScale &scale, const QRect &room, const QFont &font,
               qreal ratio);
    // The count at each tick, from the low level up.
    static std::array<int, TICKS> Ticks(TLevels levels);
    // The ticks' labels: the codes' values, with the decimals their steps need.
    static std::array<QString, TICKS> Labels(TLevels levels, const TImageScale &scale);
    void Forget() { FPicture = QPixmap(); }

private:
    void Draw(const TColourMap &map, const TImageScale &scale, const QSize &size, const QFont &font, qreal ratio);

    QPixmap FPicture;
    TPalette FPalette = TPalette::Grey;
    TLevels FLevels;
    bool FMarked = false;
    TImageScale FScale;
};
