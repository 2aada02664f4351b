/*
 * Finds the peaks of the drawn line, keeps them in FPeaks and shows them as markers, labels, a
 * count in the corner and a clipboard table. Prepare does the finding when FPace says it is due; a
 * new sensitivity or view only marks the pace stale and leaves the search to a later Prepare.
 * Paint makes the label pictures once and reuses them until FLabels is cleared. FPeaks and FLabels
 * match by index, so code that changes the peaks also clears the labels, then publishes the
 * centres to the host.
 */
#include "main/chart/analysis/ChartPeaks.h"

#include "main/chart/ChartMenu.h"
#include "main/data/figures/NumberText.h"
#include "main/view/LabelPlacement.h"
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

namespace {

constexpr int kCountDecimals = 1;  // of a height or an area in counts
constexpr double kMarker = 4;  // px: the marker's half width; it is twice that high
const QColor kPeakColor(0x10, 0x80, 0x30);
const QColor kLeaderColor(0x90, 0xc8, 0xa0);

}  // namespace

// Header and rows test the same flag, so the cells stay aligned: six columns with a valid
// calibration, four without. No peaks gives the header alone.
QString TChartPeaks::Table(const std::vector<TPeak> &peaks, const TPixelCalibration &calibration, int decimals)
{
    const bool calibrated = calibration.Valid();
    QString text = QStringLiteral("Pixel\t");
    if (calibrated) {
        // A calibration without a unit puts its name in the brackets instead, so they are not left
        // empty.
        const QString unit = calibration.Unit().isEmpty() ? calibration.Name() : calibration.Unit();
        text += calibration.Title() + QStringLiteral("\tFWHM (") + unit + QStringLiteral(")\t");
    }
    text += QStringLiteral("FWHM\tHeight\tArea\n");
    for (const TPeak &peak : peaks) {
        text += NumberText::Clipboard(peak.centre, 2) + QLatin1Char('\t');
        if (calibrated) {
            // The local slope turns a width in pixels into the calibrated unit: 4 pixels at a
            // slope of -0.5 give 2. Without the absolute value, a calibration that falls along the
            // line would give negative widths.
            const double width = peak.fwhm * std::abs(calibration.Slope(peak.centre));
            text += NumberText::Clipboard(calibration.Value(peak.centre), TPixelCalibration::COPY_DECIMALS) + QLatin1Char('\t') +
                    NumberText::Clipboard(width, TPixelCalibration::COPY_DECIMALS) + QLatin1Char('\t');
        }
        text += NumberText::Clipboard(peak.fwhm, 2) + QLatin1Char('\t') + NumberText::Clipboard(peak.height, decimals) +
                QLatin1Char('\t') + NumberText::Clipboard(peak.area, decimals) + QLatin1Char('\n');
    }
    return text;
}

QString TChartPeaks::Text(int peaks)
{
    if (peaks == 0)
        return tr("no peaks");
    return peaks == 1 ? tr("1 peak") : tr("%1 peaks").arg(peaks);
}

QString TChartPeaks::Label(const TPeak &peak, const TPixelCalibration &calibration)
{
    const QString centre = calibration.Valid()
                               ? NumberText::Pixel(calibration.Value(peak.centre), calibration.ValueDecimals())
                               : NumberText::Pixel(peak.centre, 2);
    return peak.saturated ? tr("%1 saturated").arg(centre) : centre;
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
    // The step indexes both MARGINS and names, so a margin added to PeakFinder needs a name here
    // too.
    for (size_t s = 0; s < PeakFinder::MARGINS.size(); ++s) {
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
    // Tied to toggled, not triggered, so the copy entry also follows when SetShown checks or
    // unchecks FEntry from code.
    QObject::connect(FEntry, &QAction::toggled, copy, &QAction::setEnabled);
    QObject::connect(copy, &QAction::triggered, copy, [this, &host] {
        if (FPace.Shown())
            QGuiApplication::clipboard()->setText(Table(FPeaks, host.Calibration(), FDecimals));
    });
    FPace.Attach(host);
}

void TChartPeaks::SetShown(TChartHost &host, bool on)
{
    FPace.SetShown(on);
    // Turning off drops the results at once and publishes an empty list, so the host keeps no
    // centres of peaks that are no longer shown.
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
    // Clamped because the step indexes FSteps here and MARGINS in Prepare: 9 becomes the last
    // step, -1 the first.
    FStep = std::clamp(step, 0, static_cast<int>(PeakFinder::MARGINS.size()) - 1);
    FSteps[static_cast<size_t>(FStep)]->setChecked(true);
    FPace.Stale();
    host.Redraw();
}

void TChartPeaks::Prepare(TChartHost &host, const TLineMade &made)
{
    if (!FPace.TakeDue(host, made))
        return;
    const TChartView view = host.View();
    // A ratio's noise floor is its last decimal's half, as a count's is half a count.
    const TLineQuantity &q = host.Line().Quantity();
    // Flat field is treated like counts here, with one decimal and the unscaled floor; the other
    // kinds use their own decimals.
    const bool counts = q.kind == TQuantityKind::Counts || q.kind == TQuantityKind::FlatField;
    FDecimals = counts ? kCountDecimals : q.decimals;
    // Only the pixels on show are searched, so the result depends on the zoom. For a quantity with
    // 3 decimals the floor is NOISE_FLOOR times 0.001.
    FPeaks = PeakFinder::Find(host.Line().Drawn(), host.Line().Newest(), view.xMin, view.xMax,
                              PeakFinder::MARGINS[static_cast<size_t>(FStep)],
                              counts ? PeakFinder::NOISE_FLOOR : PeakFinder::NOISE_FLOOR * std::pow(10.0, -q.decimals));
    // Needed even when the number of peaks stays the same: Paint compares sizes only and would
    // otherwise draw the old texts at the new peaks.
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

// FEntry and the pace's shown state are left alone, so a search that was on stays on and starts
// again from an empty list.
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

void TChartPeaks::Paint(TChartHost &host, QPainter &p, const TChartView &view)
{
    if (!FPace.Shown() || FPeaks.empty())
        return;
    const QFontMetrics metrics(view.font);
    // Sizes differ after FLabels was cleared, as Forget does when the peaks themselves are still
    // good; the pictures are then made anew from FPeaks.
    if (FLabels.size() != FPeaks.size()) {
        FLabels.clear();
        for (const TPeak &peak : FPeaks) {
            const QString text = Label(peak, host.Calibration());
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
    // The marks sit on the line as drawn, the labels tell the fitted centre.
    std::vector<QPointF> anchors;
    std::vector<QSize> sizes;
    for (size_t k = 0; k < FPeaks.size(); ++k) {
        // Screen y grows downwards, hence the minus: with y0 = 300 and sy = 0.5, a top of 200 lies
        // at y = 200.
        anchors.emplace_back(x0 + FPeaks[k].topPixel * sx, y0 - FPeaks[k].top * sy);
        sizes.push_back(FLabels[k].deviceIndependentSize().toSize());
    }
    // The result is read by the same index as FPeaks and FLabels. A null box means the label has
    // no place, and its peak then shows the marker alone.
    const std::vector<LabelPlacement::TPlaced> labels =
        LabelPlacement::Place(sizes, anchors, static_cast<int>(2 * kMarker), view.plot, view.taken);
    p.setBrush(Qt::NoBrush);
    for (size_t k = 0; k < FPeaks.size(); ++k) {
        const QPointF at = anchors[k];
        p.setPen(QPen(FPeaks[k].saturated ? kSaturatedColor : kPeakColor, 1.5));
        // A downward triangle over the top.
        const QPointF marker[] = {at + QPointF(-kMarker, -2 * kMarker), at + QPointF(kMarker, -2 * kMarker), at};
        // For a top at (100, 50) the corners are (96, 42) and (104, 42), with the tip on the line
        // itself.
        p.drawPolygon(marker, 3);
    }
    // The leaders under every label, the labels (opaque boxes) over the line.
    p.setPen(QPen(kLeaderColor, 1));
    for (const LabelPlacement::TPlaced &label : labels)
        if (!label.box.isNull() && !label.leader.isNull())
            p.drawLine(label.leader);
    for (size_t k = 0; k < FPeaks.size(); ++k)
        if (!labels[k].box.isNull())
            p.drawPixmap(labels[k].box.topLeft(), FLabels[k]);
}
