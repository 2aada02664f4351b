#include "main/chart/analysis/ChartPeaks.h"

#include "camera/CameraCodes.h"
#include "main/chart/ChartMenu.h"
#include "main/view/TextPictures.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

using UnitCameraDefs::MAX_COUNT;

namespace {

constexpr int kNoiseReach = 16;    // pixels to either side for a peak's own noise
constexpr int kBaseReach = 512;    // pixels a base is looked for, at most, to either side
constexpr double kNoiseFloor = 0.5;  // counts: a line without noise still has its whole counts
constexpr double kAreaReach = 1.5;   // FWHMs to either side of the centre
constexpr double kMarker = 4;        // px: the marker's half width
// The median of the absolute steps of white noise is 0.954 of its
// standard deviation (0.6745 of the steps', which are sqrt 2 wider).
constexpr double kStepsToSigma = 1.0 / (0.6745 * 1.41421356);
// The same for second differences, sqrt 6 wider than the noise.
constexpr double kCurvesToSigma = 1.0 / (0.6745 * 2.44948974);
const QColor kPeakColor(0x10, 0x80, 0x30);
const QColor kLeaderColor(0x90, 0xc8, 0xa0);

// The noise of line[first..last] from the median of its absolute steps.
double noiseOf(const std::vector<double> &line, int first, int last, std::vector<double> &steps)
{
    steps.clear();
    for (int i = first; i < last; ++i)
        steps.push_back(std::abs(line[i + 1] - line[i]));
    if (steps.empty())
        return 0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle * kStepsToSigma;
}

// The noise around a peak, its own core coreFirst..coreLast left out: the
// median of the absolute second differences there. On a bright top this
// takes in its shot noise and its curvature, so that the top's wiggles make
// no peaks of their own.
double noiseAround(const std::vector<double> &line, int first, int last, int coreFirst, int coreLast,
                   std::vector<double> &steps)
{
    steps.clear();
    for (int i = std::max(first + 1, coreFirst - kNoiseReach); i < std::min(last, coreLast + kNoiseReach + 1); ++i)
        if (i < coreFirst || i > coreLast)
            steps.push_back(std::abs(line[i - 1] - 2 * line[i] + line[i + 1]));
    if (steps.empty())
        return 0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle * kCurvesToSigma;
}

// Where the line falls to `level` walking from `from` by `step`, linearly
// between the pixels; NaN when it does not within first..last.
double crossing(const std::vector<double> &line, int from, int step, int first, int last, double level)
{
    for (int k = from + step; k >= first && k <= last; k += step) {
        if (line[k] <= level) {
            const int inner = k - step;
            const double span = line[inner] - line[k];
            return k + step * -((level - line[k]) / (span > 0 ? span : 1));
        }
    }
    return std::nan("");
}

}  // namespace

std::vector<TPeak> TChartPeaks::Find(const std::vector<double> &line, const std::vector<uint16_t> &raw, double xMin,
                                     double xMax, double margin)
{
    std::vector<TPeak> peaks;
    const int n = static_cast<int>(line.size());
    const int first = std::max(0, static_cast<int>(std::ceil(xMin)));
    const int last = std::min(n - 1, static_cast<int>(std::floor(xMax)));
    if (last - first < 2)
        return peaks;
    std::vector<double> steps;
    steps.reserve(static_cast<size_t>(last - first));
    const double rangeNoise = noiseOf(line, first, last, steps);
    const bool rawKnown = raw.size() == line.size();

    for (int i = first + 1; i < last; ++i) {
        const double top = line[i];
        if (!(top > line[i - 1]) || top < line[i + 1])
            continue;
        // A flat top: from i to j.
        int j = i;
        while (j < last && line[j + 1] == top)
            ++j;
        if (j == last) {
            i = j;
            continue;
        }
        double leftMin = top, rightMin = top;
        for (int k = i - 1; k >= std::max(first, i - kBaseReach) && line[k] <= top; --k)
            leftMin = std::min(leftMin, line[k]);
        for (int k = j + 1; k <= std::min(last, j + kBaseReach) && line[k] <= top; ++k)
            rightMin = std::min(rightMin, line[k]);
        const double base = std::max(leftMin, rightMin);
        const double rise = top - base;
        if (rise <= margin * std::max(rangeNoise, kNoiseFloor)) {
            i = j;
            continue;
        }
        const double coarseLeft = crossing(line, i, -1, first, last, base + rise / 2);
        const double coarseRight = crossing(line, j, +1, first, last, base + rise / 2);
        const int coreFirst = std::isnan(coarseLeft) ? i - 1 : static_cast<int>(std::floor(coarseLeft));
        const int coreLast = std::isnan(coarseRight) ? j + 1 : static_cast<int>(std::ceil(coarseRight));
        const double ownNoise = noiseAround(line, first, last, coreFirst, coreLast, steps);
        if (rise <= margin * std::max({rangeNoise, ownNoise, kNoiseFloor})) {
            i = j;
            continue;
        }

        TPeak peak;
        peak.base = base;
        peak.centre = 0.5 * (i + j);
        peak.height = rise;
        // Two equal top pixels: the same parabola through the first, its
        // vertex half way.
        if (j - i <= 1) {
            const double a = line[i - 1] - base, b = rise, c = line[i + 1] - base;
            double shift = 0, height = b;
            if (a > 0 && c > 0) {
                const double la = std::log(a), lb = std::log(b), lc = std::log(c);
                const double curve = la - 2 * lb + lc;
                if (curve < 0) {
                    shift = 0.5 * (la - lc) / curve;
                    height = std::exp(lb - 0.125 * (la - lc) * (la - lc) / curve);
                }
            } else {
                const double curve = a - 2 * b + c;
                if (curve < 0) {
                    shift = 0.5 * (a - c) / curve;
                    height = b - 0.125 * (a - c) * (a - c) / curve;
                }
            }
            shift = std::clamp(shift, -0.5, 0.5);
            peak.centre = i + shift;
            peak.height = std::max(height, b);
        }
        for (int k = i; k <= j && !peak.saturated; ++k)
            peak.saturated = line[k] >= MAX_COUNT || (rawKnown && raw[static_cast<size_t>(k)] == MAX_COUNT);

        const double half = base + peak.height / 2;
        const double left = crossing(line, i, -1, first, last, half);
        const double right = crossing(line, j, +1, first, last, half);
        if (!std::isnan(left) && !std::isnan(right))
            peak.fwhm = right - left;
        else if (!std::isnan(left))
            peak.fwhm = 2 * (peak.centre - left);
        else if (!std::isnan(right))
            peak.fwhm = 2 * (right - peak.centre);
        const double reach = peak.fwhm > 0 ? kAreaReach * peak.fwhm : 0.5 * (j - i + 1);
        const int from = std::max(first, static_cast<int>(std::ceil(peak.centre - reach)));
        const int to = std::min(last, static_cast<int>(std::floor(peak.centre + reach)));
        for (int k = from; k <= to; ++k)
            peak.area += line[k] - base;
        peaks.push_back(peak);
        i = j;
    }
    const auto stronger = [](const TPeak &a, const TPeak &b) { return a.height > b.height; };
    if (peaks.size() > MAX_PEAKS) {
        std::partial_sort(peaks.begin(), peaks.begin() + MAX_PEAKS, peaks.end(), stronger);
        peaks.resize(MAX_PEAKS);
    } else {
        std::sort(peaks.begin(), peaks.end(), stronger);
    }
    return peaks;
}

QString TChartPeaks::Table(const std::vector<TPeak> &peaks)
{
    QString text = QStringLiteral("Pixel\tFWHM\tHeight\tArea\n");
    for (const TPeak &peak : peaks) {
        text += QString::number(peak.centre, 'f', 2) + QLatin1Char('\t') + QString::number(peak.fwhm, 'f', 2) +
                QLatin1Char('\t') + QString::number(peak.height, 'f', 1) + QLatin1Char('\t') +
                QString::number(peak.area, 'f', 1) + QLatin1Char('\n');
    }
    return text;
}

QString TChartPeaks::Text(int peaks)
{
    if (peaks == 0)
        return tr("no peaks");
    return peaks == 1 ? tr("1 peak") : tr("%1 peaks").arg(peaks);
}

QString TChartPeaks::Label(const TPeak &peak)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);  // short labels
    const QString centre = locale.toString(peak.centre, 'f', 2);
    return peak.saturated ? tr("%1 saturated").arg(centre) : centre;
}

std::vector<QRect> TChartPeaks::PlaceLabels(const std::vector<QSize> &sizes, const std::vector<QPointF> &anchors,
                                            const QRect &plot, const std::vector<QRect> &avoid)
{
    std::vector<QRect> placed;
    placed.reserve(sizes.size());
    const auto free = [&](const QRect &box) {
        const auto meets = [&](const QRect &other) { return box.intersects(other); };
        return plot.contains(box) && std::none_of(avoid.begin(), avoid.end(), meets) &&
               std::none_of(placed.begin(), placed.end(), meets);
    };
    for (size_t k = 0; k < sizes.size(); ++k) {
        const QSize size = sizes[k];
        const QPoint at = anchors[k].toPoint();
        QRect box(QPoint(at.x() - size.width() / 2, 0), size);
        // Kept inside the plot sideways, so that an edge peak has its label.
        box.moveLeft(std::clamp(box.left(), plot.left(), std::max(plot.left(), plot.right() - size.width())));
        QRect found;
        const int step = std::max(1, size.height());
        for (int bottom = at.y() - static_cast<int>(2 * kMarker) - 2; bottom - size.height() >= plot.top();
             bottom -= step) {
            box.moveBottom(bottom);
            if (free(box)) {
                found = box;
                break;
            }
        }
        for (int top = at.y() + 2; found.isNull() && top + size.height() <= plot.bottom();
             top += step) {
            box.moveTop(top);
            if (free(box))
                found = box;
        }
        placed.push_back(found);
    }
    return placed;
}

void TChartPeaks::Attach(TChartHost &host, TChartMenu &menu)
{
    FEntry = menu.AddEntry(TChartMenu::Analysis, QStringLiteral("findPeaks"), tr("Find peaks"), QKeySequence(Qt::Key_P),
                           true);
    QObject::connect(FEntry, &QAction::triggered, FEntry, [this, &host](bool on) { SetShown(host, on); });
    QMenu *steps = menu.AddSubmenu(TChartMenu::Analysis, tr("Peak sensitivity"));
    steps->setObjectName(QStringLiteral("peakSensitivity"));
    auto *group = new QActionGroup(steps);
    const QString names[] = {tr("Low"), tr("Normal"), tr("High"), tr("Highest")};
    for (size_t s = 0; s < MARGINS.size(); ++s) {
        QAction *entry = menu.AddEntry(TChartMenu::Analysis, QStringLiteral("peakSensitivity%1").arg(s), names[s],
                                       QKeySequence(), true, steps);
        group->addAction(entry);
        entry->setChecked(static_cast<int>(s) == FStep);
        QObject::connect(entry, &QAction::triggered, entry, [this, &host, s] { SetStep(host, static_cast<int>(s)); });
        FSteps[s] = entry;
    }
    QAction *copy = menu.AddEntry(TChartMenu::Analysis, QStringLiteral("copyPeaks"), tr("Copy peaks"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    copy->setEnabled(false);
    QObject::connect(FEntry, &QAction::toggled, copy, &QAction::setEnabled);
    QObject::connect(copy, &QAction::triggered, copy, [this] {
        if (FPace.Shown())
            QGuiApplication::clipboard()->setText(Table(FPeaks));
    });
    FPace.Attach(host);
}

void TChartPeaks::SetShown(TChartHost &host, bool on)
{
    FPace.SetShown(on);
    if (!on) {
        FPeaks.clear();
        FLabels.clear();
        Publish(host);
    }
    FEntry->setChecked(on);
    host.Redraw();
}

void TChartPeaks::SetStep(TChartHost &host, int step)
{
    FStep = std::clamp(step, 0, static_cast<int>(MARGINS.size()) - 1);
    FSteps[static_cast<size_t>(FStep)]->setChecked(true);
    FPace.Stale();
    host.Redraw();
}

void TChartPeaks::Prepare(TChartHost &host, const TLineMade &made)
{
    if (!FPace.TakeDue(host, made))
        return;
    const TChartView view = host.View();
    FPeaks = Find(host.Line().Drawn(), host.Line().Newest(), view.xMin, view.xMax,
                  MARGINS[static_cast<size_t>(FStep)]);
    FLabels.clear();
    Publish(host);
}

void TChartPeaks::Publish(TChartHost &host) const
{
    std::vector<double> centres;
    centres.reserve(FPeaks.size());
    for (const TPeak &peak : FPeaks)
        centres.push_back(peak.centre);
    host.SetPeaksOnShow(std::move(centres));
}

void TChartPeaks::ViewChanged(TChartHost &) { FPace.Stale(); }

void TChartPeaks::Restart(TChartHost &host)
{
    FPeaks.clear(), FLabels.clear();
    Publish(host);
}

void TChartPeaks::CornerLines(const TChartHost &, TCornerLines &lines) const
{
    if (FPace.Shown())
        lines.append({Text(static_cast<int>(FPeaks.size()))});
}

void TChartPeaks::Paint(TChartHost &, QPainter &p, const TChartView &view)
{
    if (!FPace.Shown() || FPeaks.empty())
        return;
    const QFontMetrics metrics(view.font);
    if (FLabels.size() != FPeaks.size()) {
        FLabels.clear();
        for (const TPeak &peak : FPeaks) {
            const QString text = Label(peak);
            const QSize size(metrics.horizontalAdvance(text) + 2 * kBoxPadding, metrics.height());
            QPixmap picture = newPicture(size, kBoxColor, view.ratio);
            QPainter label(&picture);
            label.setFont(view.font);
            label.setPen(peak.saturated ? kSaturatedColor : kPeakColor);
            label.drawText(QRect(QPoint(), size), Qt::AlignCenter, text);
            FLabels.push_back(picture);
        }
    }
    const auto &[x0, sx, y0, sy] = view.map;
    std::vector<QPointF> anchors;
    std::vector<QSize> sizes;
    for (size_t k = 0; k < FPeaks.size(); ++k) {
        anchors.emplace_back(x0 + FPeaks[k].centre * sx, y0 - (FPeaks[k].base + FPeaks[k].height) * sy);
        sizes.push_back(FLabels[k].deviceIndependentSize().toSize());
    }
    const std::vector<QRect> boxes = PlaceLabels(sizes, anchors, view.plot, view.taken);
    p.setBrush(Qt::NoBrush);
    for (size_t k = 0; k < FPeaks.size(); ++k) {
        const QPointF at = anchors[k];
        p.setPen(QPen(FPeaks[k].saturated ? kSaturatedColor : kPeakColor, 1.5));
        // A downward triangle over the top.
        const QPointF marker[] = {at + QPointF(-kMarker, -2 * kMarker), at + QPointF(kMarker, -2 * kMarker), at};
        p.drawPolygon(marker, 3);
        if (boxes[k].isNull())
            continue;
        // A label pushed away from its peak is tied to it by a thin line.
        const QPointF foot(boxes[k].center().x(), boxes[k].bottom() < at.y() ? boxes[k].bottom() + 1 : boxes[k].top());
        const QPointF tip = boxes[k].bottom() < at.y() ? at + QPointF(0, -2 * kMarker) : at;
        if (std::abs(foot.y() - tip.y()) > boxes[k].height() || std::abs(foot.x() - tip.x()) > boxes[k].width() / 2) {
            p.setPen(QPen(kLeaderColor, 1));
            p.drawLine(foot, tip);
        }
        p.drawPixmap(boxes[k].topLeft(), FLabels[k]);
    }
}
