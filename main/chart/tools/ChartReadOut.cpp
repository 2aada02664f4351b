/*
 * Finds the point of the drawn line nearest to the pointer, then paints a ring on it and a box of
 * text beside it. PaintReadOut runs Find, has Name bring the words into line with the quantity and
 * passes the point to PaintAt, which draws the ring and leaves the box to PaintText. The box is
 * pieced together from kept pictures of words, signs and digits, which Forget drops. Text and
 * PaintText both take their numbers from numbers(), so a change of format there reaches both.
 */
#include "main/chart/tools/ChartReadOut.h"

#include "main/data/figures/NumberText.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPickRadius = 8;  // screen px to either side of the pointer
constexpr int kMarkerRadius = 4;
const QColor kMarkerColor(0xe0, 0x70, 0x00);
constexpr int kDecimals = 2;  // of counts that are not whole
// FText's words beyond the two, in the value's text as printed.
constexpr int kMinusWord = 2, kPointWord = 3, kGroupWord = 4;

QChar firstOf(const QString &text) { return text.isEmpty() ? QChar() : text.front(); }

// After a calibrated value: its unit and the gap to the pixel.
QString unitWord(const QString &unit)
{
    // A blank goes before the unit only if there is one: "nm" gives " nm" and the gap, an empty
    // unit the gap alone.
    return (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit) + QStringLiteral("   ");
}

// The read-out's numbers: the calibrated value (empty without a
// calibration; a place on the axis, as a pixel is), the pixel, the value.
struct TNumbers {
    QString text[3];
};

TNumbers numbers(const TChartReadOut::TPoint &at, int decimals, const TPixelCalibration &calibration)
{
    return {{calibration.Valid() ? NumberText::Pixel(calibration.Value(at.pixel), calibration.ValueDecimals())
                                 : QString(),
             NumberText::Pixel(at.pixel), NumberText::Screen(at.value, decimals)}};
}

TTextPictures pictures(const QString &name)
{
    // The order is a contract with PaintText, which asks for the pictures by index: 0 and 1 are
    // the words before the pixel and the value, 2 to 4 the signs behind kMinusWord, kPointWord and
    // kGroupWord.
    return TTextPictures({QCoreApplication::translate("TChartReadOut", "pixel") + QLatin1Char(' '),
                          QStringLiteral("   ") + name + QLatin1Char(' '), QLocale().negativeSign(),
                          QLocale().decimalPoint(), QLocale().groupSeparator()});
}

// "count", or a ratio's name as a word in a sentence.
QString valueName(const TLineQuantity &q)
{
    return q.kind == TQuantityKind::Counts ? QCoreApplication::translate("TChartReadOut", "count") : q.name.toLower();
}

}  // namespace

TChartReadOut::TChartReadOut()
    : FText(pictures(tr("count"))), FPoint(firstOf(QLocale().decimalPoint())),
      FGroup(firstOf(QLocale().groupSeparator())), FUnit({}), FName(tr("count"))
{
}

void TChartReadOut::Name(const QString &name)
{
    if (name == FName)
        return;
    FName = name;
    FText = pictures(name);
}

QString TChartReadOut::Text(const TPoint &at, int decimals, const TPixelCalibration &calibration, const QString &name)
{
    const TNumbers n = numbers(at, decimals, calibration);
    const QString value = calibration.Valid() ? n.text[0] + unitWord(calibration.Unit()) : QString();
    return value + tr("pixel") + QLatin1Char(' ') + n.text[1] + QStringLiteral("   ") + name + QLatin1Char(' ') +
           n.text[2];
}

TChartReadOut::TPoint TChartReadOut::Find(const std::vector<double> &line, const TChartMapping &map, double xMin,
                                          double xMax, const QPoint &pointer)
{
    TPoint found;
    const int n = static_cast<int>(line.size());
    if (n == 0)
        return found;
    const auto [x0, sx, y0, sy] = map;
    // Pixels within kPickRadius of the pointer, cut to the range on show and to the line. Rounding
    // goes outwards: with x0 50, sx 3 and the pointer at 250 the bounds are 64 and 69.33, so
    // pixels 64 to 70 are searched.
    const int lo = std::max({0, static_cast<int>(std::ceil(xMin)),
                             static_cast<int>(std::floor((pointer.x() - kPickRadius - x0) / sx))});
    const int hi = std::min({n - 1, static_cast<int>(std::floor(xMax)),
                             static_cast<int>(std::ceil((pointer.x() + kPickRadius - x0) / sx))});
    double best = -1;
    for (int i = lo; i <= hi; ++i) {
        // A NaN let through as the first candidate would make best NaN, and as comparisons with
        // NaN are false, no later pixel could replace it.
        if (std::isnan(line[i]))
            continue;
        // Screen y grows downwards, so the value is taken off y0. The squared distance orders the
        // points as the distance would, without a root.
        const double dx = x0 + i * sx - pointer.x(), dy = y0 - line[i] * sy - pointer.y();
        const double d = dx * dx + dy * dy;
        // A negative best means nothing found yet; on a tie the lower pixel stays.
        if (best < 0 || d < best) {
            best = d;
            found = TPoint{i, line[i]};
        }
    }
    return found;
}

void TChartReadOut::PaintReadOut(TChartHost &host, QPainter &p, const TChartView &view)
{
    const TPoint at = Find(host.Line().Drawn(), view.map, view.xMin, view.xMax, view.pointer);
    if (at.pixel < 0)
        return;
    const TLineQuantity q = host.Line().Quantity();
    Name(valueName(q));
    // A ratio keeps its own decimals; counts with 0 decimals stay whole, and other counts get two.
    const int decimals = q.kind != TQuantityKind::Counts ? q.decimals : q.decimals == 0 ? 0 : kDecimals;
    PaintAt(host, p, at, decimals, view);
}

void TChartReadOut::Forget()
{
    FMarker = QPixmap();
    FText.Forget();
    FUnit.Forget();
}

void TChartReadOut::PaintAt(TChartHost &host, QPainter &p, const TPoint &at, int decimals, const TChartView &view)
{
    const qreal ratio = view.ratio;
    const QPointF point(view.map.x0 + at.pixel * view.map.sx, view.map.y0 - at.value * view.map.sy);
    if (FMarker.isNull()) {
        // The ring's centre is at 6, 6 of a 12 by 12 picture: radius 4, plus 2 for the pen's outer
        // half and its smoothed edge. The same 6 is taken off below to put the centre on the
        // point.
        FMarker = newPicture(QSize(2 * kMarkerRadius + 4, 2 * kMarkerRadius + 4), Qt::transparent, ratio);
        QPainter m(&FMarker);
        m.setRenderHint(QPainter::Antialiasing);
        m.setPen(QPen(kMarkerColor, 2));
        m.drawEllipse(QPointF(kMarkerRadius + 2, kMarkerRadius + 2), kMarkerRadius, kMarkerRadius);
    }
    p.drawPixmap(point - QPointF(kMarkerRadius + 2, kMarkerRadius + 2), FMarker);
    FText.Prepare(view.font, ratio);
    PaintText(host, p, at, decimals, point.toPoint());
}

// Put together from the pictures of its words, signs and digits.
void TChartReadOut::PaintText(TChartHost &host, QPainter &p, const TPoint &at, int decimals, const QPoint &marker)
{
    const TPixelCalibration &calibration = host.Calibration();
    const TNumbers n = numbers(at, decimals, calibration);
    if (calibration.Valid() && calibration.Unit() != FUnitOf) {
        FUnitOf = calibration.Unit();
        FUnit = TTextPictures({unitWord(FUnitOf)});
    }
    // After digits, group separator and decimal point, whatever is left is drawn as the minus
    // sign, so numbers() must not return text with other characters in it.
    const auto piece = [this](QChar c) -> const TTextPicture & {
        if (c.digitValue() >= 0)
            return FText.Digit(c.digitValue());
        if (c == FGroup)
            return FText.Word(kGroupWord);
        return FText.Word(c == FPoint ? kPointWord : kMinusWord);
    };
    // Each number, then the word after it; "pixel " comes before the pixel.
    std::vector<const TTextPicture *> pieces;
    const auto add = [&](const QString &number) {
        for (QChar c : number)
            pieces.push_back(&piece(c));
    };
    if (calibration.Valid()) {
        FUnit.Prepare(host.View().font, host.View().ratio);
        add(n.text[0]);
        pieces.push_back(&FUnit.Word(0));
    }
    pieces.push_back(&FText.Word(0));
    add(n.text[1]);
    pieces.push_back(&FText.Word(1));
    add(n.text[2]);
    int width = 2 * kBoxPadding;
    for (const TTextPicture *picture : pieces)
        width += picture->advance;
    const QRect box = host.PlaceReadOut(QSize(width, FText.Height() + 2), marker);
    p.fillRect(box, kBoxColor);
    int x = box.left() + kBoxPadding;
    for (const TTextPicture *picture : pieces) {
        p.drawPixmap(x - 1, box.top() + 1, picture->picture);
        x += picture->advance;
    }
}
