#include "main/chart/tools/ChartReadOut.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kPickRadius = 8;  // screen px to either side of the pointer
constexpr int kMarkerRadius = 4;
const QColor kMarkerColor(0xe0, 0x70, 0x00);
constexpr int kDecimals = 2;  // of a value that is not a raw count
// FText's words beyond the two, in the value's text as printed.
constexpr int kMinusWord = 2, kPointWord = 3;

// After a calibrated value: its unit and the gap to the pixel.
QString unitWord(const QString &unit)
{
    return (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit) + QStringLiteral("   ");
}

// The read-out's numbers as printed, '.' for the decimal point: the
// calibrated value (empty without a calibration), the pixel and the value.
struct TNumbers {
    char text[3][32];
    int length[3];
};

TNumbers numbers(const TChartReadOut::TPoint &at, bool whole, const TPixelCalibration &calibration)
{
    TNumbers n{};
    n.length[0] = calibration.Valid() ? std::snprintf(n.text[0], sizeof n.text[0], "%.*f",
                                                      calibration.ValueDecimals(), calibration.Value(at.pixel))
                                      : 0;
    n.length[1] = std::snprintf(n.text[1], sizeof n.text[1], "%d", at.pixel);
    n.length[2] = whole ? std::snprintf(n.text[2], sizeof n.text[2], "%lld", std::llround(at.value))
                        : std::snprintf(n.text[2], sizeof n.text[2], "%.*f", kDecimals, at.value);
    for (int &length : n.length)
        length = std::clamp(length, 0, static_cast<int>(sizeof n.text[0]) - 1);
    return n;
}

}  // namespace

TChartReadOut::TChartReadOut()
    : FText({tr("pixel") + QLatin1Char(' '), QStringLiteral("   ") + tr("count") + QLatin1Char(' '),
             QLocale().negativeSign(), QLocale().decimalPoint()}),
      FUnit({})
{
}

QString TChartReadOut::Text(const TPoint &at, bool whole, const TPixelCalibration &calibration)
{
    const TNumbers n = numbers(at, whole, calibration);
    const QLocale locale;
    const auto local = [&locale](const char *text, int length) {
        return QString::fromLatin1(text, length)
            .replace(QLatin1Char('.'), locale.decimalPoint())
            .replace(QLatin1Char('-'), locale.negativeSign());
    };
    QString text;
    if (calibration.Valid())
        text = local(n.text[0], n.length[0]) + unitWord(calibration.Unit());
    return text + tr("pixel") + QLatin1Char(' ') + local(n.text[1], n.length[1]) + QStringLiteral("   ") + tr("count") +
           QLatin1Char(' ') + local(n.text[2], n.length[2]);
}

TChartReadOut::TPoint TChartReadOut::Find(const std::vector<double> &line, const TChartMapping &map, double xMin,
                                          double xMax, const QPoint &pointer)
{
    TPoint found;
    const int n = static_cast<int>(line.size());
    if (n == 0)
        return found;
    const auto [x0, sx, y0, sy] = map;
    const int lo = std::max({0, static_cast<int>(std::ceil(xMin)),
                             static_cast<int>(std::floor((pointer.x() - kPickRadius - x0) / sx))});
    const int hi = std::min({n - 1, static_cast<int>(std::floor(xMax)),
                             static_cast<int>(std::ceil((pointer.x() + kPickRadius - x0) / sx))});
    double best = -1;
    for (int i = lo; i <= hi; ++i) {
        const double dx = x0 + i * sx - pointer.x(), dy = y0 - line[i] * sy - pointer.y();
        const double d = dx * dx + dy * dy;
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
    if (at.pixel >= 0)
        PaintAt(host, p, at, host.Line().Raw(), view);
}

void TChartReadOut::Forget()
{
    FMarker = QPixmap();
    FText.Forget();
    FUnit.Forget();
}

void TChartReadOut::PaintAt(TChartHost &host, QPainter &p, const TPoint &at, bool whole, const TChartView &view)
{
    const qreal ratio = view.ratio;
    const QPointF point(view.map.x0 + at.pixel * view.map.sx, view.map.y0 - at.value * view.map.sy);
    if (FMarker.isNull()) {
        FMarker = newPicture(QSize(2 * kMarkerRadius + 4, 2 * kMarkerRadius + 4), Qt::transparent, ratio);
        QPainter m(&FMarker);
        m.setRenderHint(QPainter::Antialiasing);
        m.setPen(QPen(kMarkerColor, 2));
        m.drawEllipse(QPointF(kMarkerRadius + 2, kMarkerRadius + 2), kMarkerRadius, kMarkerRadius);
    }
    p.drawPixmap(point - QPointF(kMarkerRadius + 2, kMarkerRadius + 2), FMarker);
    FText.Prepare(view.font, ratio);
    PaintText(host, p, at, whole, point.toPoint());
}

// Put together from the pictures of its words, signs and digits.
void TChartReadOut::PaintText(TChartHost &host, QPainter &p, const TPoint &at, bool whole, const QPoint &marker)
{
    const TPixelCalibration &calibration = host.Calibration();
    const TNumbers n = numbers(at, whole, calibration);
    if (calibration.Valid() && calibration.Unit() != FUnitOf) {
        FUnitOf = calibration.Unit();
        FUnit = TTextPictures({unitWord(FUnitOf)});
    }
    if (calibration.Valid())
        FUnit.Prepare(host.View().font, host.View().ratio);
    const auto piece = [this](char c) -> const TTextPicture & {
        if (c == '-')
            return FText.Word(kMinusWord);
        if (c < '0' || c > '9')
            return FText.Word(kPointWord);
        return FText.Digit(c - '0');
    };
    // Each part: its number, then the word after it ("pixel " comes first).
    std::vector<const TTextPicture *> pieces;
    const auto add = [&](int number) {
        for (int i = 0; i < n.length[number]; ++i)
            pieces.push_back(&piece(n.text[number][i]));
    };
    if (calibration.Valid()) {
        add(0);
        pieces.push_back(&FUnit.Word(0));
    }
    pieces.push_back(&FText.Word(0));
    add(1);
    pieces.push_back(&FText.Word(1));
    add(2);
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
