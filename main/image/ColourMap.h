// Counts as colours: a table of 65,536 colours, one per count, from a
// palette and two levels (the counts at the palette's two ends; below and
// above them the ends' colours). The false-colour palette is computed at
// start-up in the Oklab colour space from its published matrices, with
// lightness rising linearly from dark to light and the hue turning from
// blue through red to yellow, so equal steps of count look like equal
// steps of brightness. Saturated pixels (the largest count) can have a
// colour of their own, found in neither palette. UI thread.
#pragma once

#include <QColor>
#include <QRgb>
#include <QStringList>

#include <array>
#include <vector>

// In the order of the image's list of palettes (TColourMap::PaletteLabels).
enum class TPalette { Grey, Oklab, Count };

struct TLevels {
    int low = 0;        // count drawn in the palette's first colour
    int high = 0xFFFF;  // count drawn in its last; above low
    bool operator==(const TLevels &) const = default;
};

class TColourMap
{
public:
    static constexpr int PALETTE_SIZE = 256;
    static const QColor SATURATED_MARK;

    TColourMap();

    // Rebuilds the table when one of the three differs from before; true
    // when it did. Levels are put in order and at least one count apart.
    bool Set(TPalette palette, TLevels levels, bool markSaturated);
    TPalette Palette() const { return FPalette; }
    TLevels Levels() const { return FLevels; }
    bool MarksSaturated() const { return FMarkSaturated; }

    // The colour of each count, 0..65535.
    const QRgb *Table() const { return FTable.data(); }
    // The palette's colour at `t`, 0 (low) to 1 (high).
    QRgb At(double t) const;
    size_t Bytes() const { return FTable.capacity() * sizeof(QRgb); }

    // The palettes' names as the image's list shows them, in TPalette's order.
    static QStringList PaletteLabels();
    // The palettes' colours, computed once.
    static const std::array<QRgb, PALETTE_SIZE> &Colours(TPalette palette);

    // Oklab L, a, b to 8-bit sRGB; false when out of the sRGB gamut.
    static bool OklabToSrgb(double l, double a, double b, QRgb &out);

private:
    void Build();

    TPalette FPalette = TPalette::Grey;
    TLevels FLevels;
    bool FMarkSaturated = false;
    std::vector<QRgb> FTable;
};

// Automatic levels from the counts on show: those at 0.5 % and at 99.5 %
// of a 65,536-bin histogram, so a few dead or hot pixels do not set them.
class TAutoLevels
{
public:
    TAutoLevels();
    // From `rows` rows of `length` counts each at rows[0], rows[1], ...
    template <class RowAt>
    TLevels From(int rows, int length, RowAt rowAt)
    {
        std::fill(FBins.begin(), FBins.end(), 0u);
        for (int r = 0; r < rows; ++r) {
            const uint16_t *row = rowAt(r);
            for (int i = 0; i < length; ++i)
                ++FBins[row[i]];
        }
        return Levels(static_cast<uint64_t>(rows) * static_cast<uint64_t>(length));
    }

    static constexpr double IGNORED_SHARE = 0.005;  // at each end
    size_t Bytes() const { return FBins.capacity() * sizeof(uint32_t); }

private:
    TLevels Levels(uint64_t total) const;

    std::vector<uint32_t> FBins;
};
