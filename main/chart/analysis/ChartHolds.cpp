/*
 * Holds the largest and smallest values of the line over time and one kept copy, and draws them
 * with a legend. Without averaging, LineReceived folds each raw line into FHi and FLo, and Prepare
 * turns these counts into the quantity drawn; with averaging, Prepare folds the drawn means into
 * FHiMean and FLoMean instead. Both ways end in a trace's `shown`, which painting and Columns read
 * once `started` is set. `on` is what the user asked for, `started` that there is something to
 * show.
 */
#include "main/chart/analysis/ChartHolds.h"

#include "main/chart/ChartMenu.h"

#include <QAction>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const std::array<QColor, TChartHolds::TRACES> kColours{QColor(0xc0, 0x30, 0x90), QColor(0x00, 0x99, 0x99),
                                                       QColor(0xa0, 0xa0, 0xa0)};
constexpr int kSwatch = 16;  // px: the legend's line sample

}  // namespace

// A null pointer leaves that hold out. With 500 and 200 held, a count of 600 makes the largest 600
// and leaves the smallest at 200. Pixels from n on are not touched, so both arrays need at least n
// elements.
void TChartHolds::Hold(uint16_t *hi, uint16_t *lo, const uint16_t *counts, int n)
{
    if (hi)
        for (int i = 0; i < n; ++i)
            hi[i] = std::max(hi[i], counts[i]);
    if (lo)
        for (int i = 0; i < n; ++i)
            lo[i] = std::min(lo[i], counts[i]);
}

// Names the trace both in the legend and as a column of the copied line; Legend measures this text
// for its width.
QString TChartHolds::Header(TTrace trace) const
{
    switch (trace) {
    case Max:
        return tr("Max hold");
    case Min:
        return tr("Min hold");
    default:
        return tr("Kept");
    }
}

void TChartHolds::Attach(TChartHost &host, TChartMenu &menu)
{
    const struct {
        TTrace trace;
        const char *name;
        QString text;
        QKeySequence key;
    } entries[] = {{Max, "maxHold", tr("Max hold"), QKeySequence(Qt::Key_M)},
                   {Min, "minHold", tr("Min hold"), QKeySequence(Qt::Key_N)},
                   {Kept, "keepTrace", tr("Keep trace"), QKeySequence(Qt::Key_K)}};
    for (const auto &e : entries) {
        QAction *entry = menu.AddEntry(TChartMenu::Analysis, QString::fromLatin1(e.name), e.text, e.key, true);
        FTraces[e.trace].entry = entry;
        // The trace is captured by value because `e` ends with the loop. The entry is also the
        // connection's context, so the connection goes with it.
        QObject::connect(entry, &QAction::triggered, entry,
                         [this, &host, trace = e.trace](bool on) { SetOn(host, trace, on); });
    }
    FClear = menu.AddEntry(TChartMenu::Analysis, QStringLiteral("clearHeld"), tr("Clear held traces"),
                           QKeySequence(Qt::Key_Delete));
    // Clear asks for no redraw itself, as Prepare calls it in the middle of one; the menu entry
    // has to ask.
    QObject::connect(FClear, &QAction::triggered, FClear, [this, &host] {
        Clear();
        host.Redraw();
    });
    SyncClear();
}

void TChartHolds::SyncClear()
{
    // Looks at `started` rather than `on`: a hold still waiting for its first line has nothing to
    // clear.
    if (FClear)
        FClear->setEnabled(std::any_of(FTraces.begin(), FTraces.end(), [](const TTraceState &t) { return t.started; }));
}

void TChartHolds::SetOn(TChartHost &host, TTrace trace, bool on)
{
    TTraceState &t = FTraces[trace];
    t.on = on;
    t.started = false;
    t.entry->setChecked(on);
    if (trace == Kept && on) {
        // A copy, so later lines do not change it. It can be shown at once, while a hold has to
        // wait for data.
        t.shown = host.Line().Drawn();
        t.started = true;
    }
    // A hold starts at the next line, from that line.
    if (trace == Max)
        FHi.clear(), FHiMean.clear();
    else if (trace == Min)
        FLo.clear(), FLoMean.clear();
    SyncClear();
    host.Redraw();
}

// The holds still asked for start again at the next line; the kept copy goes.
void TChartHolds::Clear()
{
    for (TTraceState &t : FTraces) {
        t.started = false;
        t.shown.clear();
    }
    // The kept trace is switched off because no later line could fill it again; the holds stay on
    // and refill. setChecked() does not emit triggered, so SetOn is not called from here.
    FTraces[Kept].on = false;
    if (FTraces[Kept].entry)
        FTraces[Kept].entry->setChecked(false);
    FHi.clear();
    FLo.clear();
    FHiMean.clear();
    FLoMean.clear();
    SyncClear();
}

void TChartHolds::LineReceived(TChartHost &host, const uint16_t *counts, int n)
{
    // While averaging, the holds are of the mean, which Prepare takes from the drawn line, so no
    // work is done per raw line.
    if ((!FTraces[Max].on && !FTraces[Min].on) || host.Line().Averaging() > 1)
        return;
    const size_t pixels = host.Line().Newest().size();
    // Cut to the pixel count, as the held arrays have no more elements than that.
    n = std::clamp(n, 0, static_cast<int>(pixels));
    // The raw counts' largest make the largest value of the line drawn,
    // or, where the value falls as the light grows (absorbance), its least.
    const bool falling = host.Line().Quantity().kind == TQuantityKind::Absorbance;
    // Indexed by trace like `hold` below, which relies on Max being 0 and Min 1. The first says
    // whether FHi is needed, the second FLo: for absorbance with only the Max trace on, this gives
    // false and true, and only FLo is filled.
    const bool wanted[] = {FTraces[falling ? Min : Max].on, FTraces[falling ? Max : Min].on};
    uint16_t *hold[] = {nullptr, nullptr};
    for (TTrace trace : {Max, Min}) {
        std::vector<uint16_t> &held = trace == Max ? FHi : FLo;
        if (!wanted[trace])
            continue;
        // Another size means an empty hold or one from a line of another length; both start anew
        // from this line. Its pointer then stays null, so Hold skips it, as the line is already
        // in.
        if (held.size() == pixels) {
            hold[trace] = held.data();
        } else {
            // The first line starts it; pixels that line lacks start at 0, as the line's do.
            held.assign(pixels, 0);
            std::copy(counts, counts + n, held.begin());
        }
    }
    Hold(hold[Max], hold[Min], counts, n);
}

void TChartHolds::Prepare(TChartHost &host, const TLineMade &made)
{
    // A new averaging or dark: what was held belongs to another line.
    if (made.remade)
        Clear();
    // The kept copy needs nothing here: its values were fixed when it was taken.
    const bool running = FTraces[Max].on || FTraces[Min].on;
    if (!running)
        return;
    const TLinePipeline &line = host.Line();
    const std::vector<double> &drawn = line.Drawn();
    const size_t n = drawn.size();
    FHoldMean = line.Averaging() > 1;
    // Folded at redraws only, so a mean that came and went between two redraws is not held. The
    // test for a new line saves folding the same line again at a repaint for a zoom or the
    // pointer.
    if (FHoldMean && made.newLine) {
        for (TTrace trace : {Max, Min}) {
            std::vector<double> &held = trace == Max ? FHiMean : FLoMean;
            if (!FTraces[trace].on)
                continue;
            // An empty hold, or one of another length, starts as the line drawn.
            if (held.size() != n)
                held = drawn;
            else if (trace == Max)
                std::transform(held.begin(), held.end(), drawn.begin(), held.begin(),
                               [](double a, double b) { return std::max(a, b); });
            else
                std::transform(held.begin(), held.end(), drawn.begin(), held.begin(),
                               [](double a, double b) { return std::min(a, b); });
        }
    }
    // Without averaging the line drawn is the raw line made into its
    // quantity (less the dark, a ratio): the holds of the raw counts are
    // made so too. Each pixel's way is monotonic, so the largest count
    // gives the largest value, or, for absorbance, which falls as the light
    // grows, the smallest.
    const bool falling = line.Quantity().kind == TQuantityKind::Absorbance;
    for (TTrace trace : {Max, Min}) {
        TTraceState &t = FTraces[trace];
        // Against a reference of 1000, counts of 1000 and 100 are absorbances of 0 and 1. The Max
        // trace must then come from the smallest count, so `high` is false for it and FLo is
        // taken.
        const bool high = (trace == Max) != falling;
        const std::vector<uint16_t> &held = FHoldMean ? (trace == Max ? FHi : FLo) : high ? FHi : FLo;
        const std::vector<double> &heldMean = trace == Max ? FHiMean : FLoMean;
        // A hold whose size differs from the drawn line's has no line yet, or one of another
        // length; MakeLine below reads n counts from it.
        if (!t.on || (FHoldMean ? heldMean.size() : held.size()) != n)
            continue;
        // Set only now that there are values, so the legend and the copied columns do not name a
        // trace before it has any.
        t.started = true;
        if (FHoldMean) {
            t.shown = heldMean;
        } else {
            t.shown.resize(n);
            line.MakeLine(held.data(), t.shown.data(), static_cast<int>(n));
        }
    }
    SyncClear();
}

void TChartHolds::Columns(const TChartHost &, TLineColumns &columns) const
{
    for (TTrace trace : {Max, Min, Kept})
        if (FTraces[trace].started)
            columns.push_back({Header(trace), FTraces[trace].shown});
}

void TChartHolds::PaintUnder(TChartHost &, QPainter &p, const TChartView &view)
{
    const auto &[x0, sx, y0, sy] = view.map;
    // The later lies on top, so Max covers Min and both cover the kept trace where they meet.
    for (TTrace trace : {Kept, Min, Max}) {
        const TTraceState &t = FTraces[trace];
        // An empty trace would make the clamp's upper bound below -1, under its lower bound of 0.
        if (!t.started || t.shown.empty())
            continue;
        const int n = static_cast<int>(t.shown.size());
        const int first = std::clamp(static_cast<int>(std::floor(view.xMin)) - 1, 0, n - 1);
        const int last = std::clamp(static_cast<int>(std::ceil(view.xMax)) + 1, first, n - 1);
        FPolyline.resize(last - first + 1);
        QPointF *out = FPolyline.data();
        for (int i = first; i <= last; ++i)
            *out++ = QPointF(x0 + i * sx, y0 - t.shown[static_cast<size_t>(i)] * sy);
        p.setPen(QPen(kColours[trace], 1));
        drawGappedPolyline(p, FPolyline);
    }
}

// Boxes reports this rectangle and Paint fills it, both from the same view, so the room kept clear
// is the room painted.
QRect TChartHolds::Legend(const TChartView &view) const
{
    const QFontMetrics metrics(view.font);
    int shown = 0, width = 0;
    for (TTrace trace : {Max, Min, Kept}) {
        if (FTraces[trace].started) {
            ++shown;
            width = std::max(width, metrics.horizontalAdvance(Header(trace)));
        }
    }
    if (shown == 0)
        return {};
    // The width is the sample, the widest name and three paddings: a name of 50 px gives 16 + 50 +
    // 9 = 75. Two traces at a font height of 15 give 2 * 15 + 2 = 32, one pixel spare above and
    // below.
    return {view.plot.left() + 2, view.plot.top() + 2, kSwatch + width + 3 * kBoxPadding, shown * metrics.height() + 2};
}

void TChartHolds::Boxes(const TChartHost &, const TChartView &view, std::vector<QRect> &boxes) const
{
    if (const QRect box = Legend(view); !box.isEmpty())
        boxes.push_back(box);
}

void TChartHolds::Paint(TChartHost &, QPainter &p, const TChartView &view)
{
    const QRect box = Legend(view);
    if (box.isEmpty())
        return;
    const int lineHeight = QFontMetrics(view.font).height();
    // The widest name again, from Legend's sum backwards: 75 - 16 - 9 = 50. The text starts 22 px
    // in and is 53 px wide, so it ends at the box's edge.
    const int width = box.width() - kSwatch - 3 * kBoxPadding;
    p.fillRect(box, kBoxColor);
    p.setFont(view.font);
    int top = box.top() + 1;
    for (TTrace trace : {Max, Min, Kept}) {
        if (!FTraces[trace].started)
            continue;
        const int y = top + lineHeight / 2;
        p.setPen(QPen(kColours[trace], 2));
        p.drawLine(box.left() + kBoxPadding, y, box.left() + kBoxPadding + kSwatch, y);
        p.setPen(kLabelColor);
        p.drawText(QRect(box.left() + 2 * kBoxPadding + kSwatch, top, width + kBoxPadding, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, Header(trace));
        // Moves on only for a trace that is shown, so the rows close up and fill the height Legend
        // counted.
        top += lineHeight;
    }
}
