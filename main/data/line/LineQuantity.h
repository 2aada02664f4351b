// What the line drawn shows: its quantity and unit, the range it can take
// and the decimals its values deserve. The line's way sets it (counts, a
// mean, less a dark, a ratio to a reference); every reader of the line
// drawn (axis, read-outs, statistics, peaks, holds, the copied line, the
// image's levels) takes it from here rather than assuming counts. A small
// value type; any thread.
#pragma once

#include <QCoreApplication>
#include <QString>

enum class TQuantityKind { Counts, FlatField, Transmittance, Absorbance };

struct TLineQuantity {
    Q_DECLARE_TR_FUNCTIONS(TLineQuantity)

public:
    TQuantityKind kind = TQuantityKind::Counts;
    QString name;     // "Counts", "Flat field", "Transmittance", "Absorbance"; for the user (translated)
    QString unit;     // "", "counts", "%", "": shown after the name in brackets
    QString header;   // the copied column's header, fixed English for other programs:
                      // "Counts", "Flat field", "Transmittance (%)", "Absorbance"
    double min = 0;   // the full range, for the axis and the image's levels
    double max = 0;
    int decimals = 0;  // of each value shown or copied

    bool operator==(const TLineQuantity &) const = default;

    // "Counts", "Flat field (counts)", "Transmittance (%)", "Absorbance".
    QString Title() const { return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit); }

    // Counts with `decimals` (0 for whole counts; a mean's, the line's way
    // says how many). From 0, or from -COUNTS_AXIS_MAX `belowZero` (a dark
    // subtracted), to COUNTS_AXIS_MAX.
    static TLineQuantity Counts(int decimals, bool belowZero);
    // (S - D) / (R - D) times the mean of (R - D): counts, with 2 decimals,
    // over the counts' range.
    static TLineQuantity FlatField(bool belowZero);
    // 100 (S - D) / (R - D) in %, 2 decimals, from TRANSMITTANCE_MIN to
    // TRANSMITTANCE_MAX: a line brighter than its reference reads above 100,
    // noise about a dark below 0.
    static TLineQuantity Transmittance();
    // -log10((S - D) / (R - D)), 4 decimals, from ABSORBANCE_MIN to
    // ABSORBANCE_MAX: what 16-bit counts can give either way, rounded out.
    static TLineQuantity Absorbance();

    static constexpr double TRANSMITTANCE_MIN = -20;
    static constexpr double TRANSMITTANCE_MAX = 200;
    static constexpr double ABSORBANCE_MIN = -1;
    static constexpr double ABSORBANCE_MAX = 5;
};
