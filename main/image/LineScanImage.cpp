/*
 * Shows the latest lines as a scrolling picture, newest row on top. AddLine puts each line into
 * the history, and a combiner folds lines into rows, which are kept as counts or codes and
 * coloured into FPicture. Setters leave the drawing to the next paint: FRecombine asks for the
 * rows to be made anew from the history, FRerender for all rows to be coloured again, and FPending
 * counts new rows to scroll in. paintEvent settles them in that order. A freeze stops the rows but
 * not the history, so the rows can be made up later.
 */
#include "main/image/LineScanImage.h"

#include "main/data/figures/NumberText.h"
#include "main/view/ChartStyle.h"
#include "main/view/ReadOutBox.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The length of each row, and of the buffers for its values and codes.
constexpr int kLine = TLineHistory::LINE;
constexpr int kMargin = 4;  // above and below the picture
constexpr int kBarGap = 6;  // between the colour bar and the picture
const QColor kEmptyRow(0xd8, 0xd8, 0xd8);

}  // namespace

TLineScanImage::TLineScanImage(QWidget *parent)
    : QWidget(parent), FHistory(HISTORY_LINES), FRows(1), FPacer([this] { update(); }),
      FInput(this, {[this] { FPanMin = FAxis.xMin; },
                    [this](QPoint moved) {
                        // The drag is measured from the minimum kept at its start, not from the
                        // current one, which moves as the axis follows. With 2 px a pixel, a drag
                        // of 40 px to the right from minimum 100 asks for a range from 80. The
                        // view's own axis changes only when SetPixelAxis is called.
                        const double span = FAxis.xMax - FAxis.xMin;
                        const double dx = moved.x() / FAxis.Scale();
                        emit pixelRangeRequested(FPanMin - dx, FPanMin - dx + span);
                    },
                    [this](double atX, int delta) {
                        const auto [min, max] =
                            TAxisInput::Zoom(FAxis.xMin, FAxis.xMax, FAxis.Pixel(qRound(atX)), delta);
                        emit pixelRangeRequested(min, max);
                    },
                    [this] { emit resetRequested(); }}),
      FLevelsTimer(this), FHover(this)
{
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    FClock.start();
    FLevelsTimer.setInterval(TRedrawPacer::FIGURES_INTERVAL_MS);  // the automatic levels
    connect(&FLevelsTimer, &QTimer::timeout, this, &TLineScanImage::LevelsTick);
    FLevelsTimer.start();
    Layout();
}

TLineScanImage::~TLineScanImage() = default;

void TLineScanImage::AddLine(const uint16_t *counts, int n)
{
    const qint64 now = FClock.nsecsElapsed();
    // Before any early return: lines that come while the view is hidden or frozen are found again
    // here by Recombine.
    FHistory.Push(counts, n, now);
    // A recombination to come takes the line from the history.
    if (!isVisible() || FFrozen || FRecombine)
        return;
    // True when the line completes a row. The row gets this line's time, that of its newest line,
    // as in Recombine.
    if (FCombiner.Add(FHistory.Line(0))) {
        FRows.Push(Shown(FCombiner.Row()), kLine, now);
        ++FPending;
        ++FRowsSinceLevels;
        FPacer.Request();
    }
}

void TLineScanImage::SetPixelAxis(const TPixelMapping &axis)
{
    if (axis == FAxis)
        return;
    FAxis = axis;
    Layout();
    // Rows hold whole lines, so another pixel range needs only new colouring, not new rows; Layout
    // asks for those itself if the height changed.
    FRerender = true;
    update();
}

void TLineScanImage::SetCalibration(const TPixelCalibration &calibration)
{
    FCalibration = calibration;
    update();
}

void TLineScanImage::SetLinesShown(int lines)
{
    FLinesShown = std::clamp(lines, 0, HISTORY_LINES);
    Rebuild();
}

void TLineScanImage::SetCombine(TCombine rule)
{
    FRule = rule;
    Rebuild();
}

void TLineScanImage::SetPalette(TPalette palette)
{
    FPalette = palette;
    UpdateLevels();
    update();
}

void TLineScanImage::SetAutoLevels(bool on)
{
    // Fixed levels start where the automatic ones stood, not where they were last set.
    if (FAutoLevels && !on)
        FFixedLevels = FMap.Levels();
    FAutoLevels = on;
    UpdateLevels();
    update();
}

void TLineScanImage::SetLevels(TLevels levels)
{
    // Kept as given; FMap puts them in order, so the levels in force can differ from these.
    FFixedLevels = levels;
    UpdateLevels();
    update();
}

void TLineScanImage::SetMarkSaturated(bool on)
{
    FMarkSaturated = on;
    UpdateLevels();
    update();
}

void TLineScanImage::SetQuantity(const TLineQuantity &quantity, TRowValues values)
{
    // Counts stay counts (a mean, a dark subtracted on the chart): levels kept.
    if (!values && !FValues)
        return;
    FValues = std::move(values);
    FScale = FValues ? TImageScale(quantity) : TImageScale();
    // The buffers Shown writes to are sized here once, so it need not allocate for each row.
    if (FValues) {
        FRowValues.resize(kLine);
        FCodes.resize(kLine);
    } else {
        FRowValues = {};
        FCodes = {};
    }
    // Codes of the former quantity mean nothing in the new one, so fixed levels go back to the
    // full range.
    FFixedLevels = {};
    // This only schedules the rows for the next paint; Recombine then settles the levels again
    // from the new rows.
    Rebuild();
    UpdateLevels();
}

// Combining the raw counts first and then making values of them is the
// same as the other way round for the brightest (each pixel's factor is
// positive) and for the mean of a ratio that is linear; and it costs a row,
// not a line.
const uint16_t *TLineScanImage::Shown(const uint16_t *row)
{
    if (!FValues)
        return row;
    FValues(row, FRowValues.data(), kLine);
    FScale.Codes(row, FRowValues.data(), FCodes.data(), kLine);
    return FCodes.data();
}

// Sends no frozenChanged; that signal is for a freeze that Rebuild lifts by itself. Thawing
// rebuilds because lines that came meanwhile are only in the history.
void TLineScanImage::SetFrozen(bool frozen)
{
    if (frozen == FFrozen)
        return;
    FFrozen = frozen;
    if (!frozen)
        Rebuild();
}

// The rows change: combined anew from the history, which a freeze cannot hold.
void TLineScanImage::Rebuild()
{
    if (FFrozen) {
        FFrozen = false;
        emit frozenChanged(false);
    }
    // Until the next paint AddLine leaves the combiner alone, so no line is counted twice.
    FRecombine = true;
    update();
}

void TLineScanImage::Layout()
{
    const int height = std::max(1, this->height() - 2 * kMargin);
    // True for a shorter view as well. A change of width alone leaves the rows as they are.
    const bool taller = height != FArea.height();
    FArea = QRect(FAxis.left, kMargin, FAxis.Columns(), height);
    FColumns.Set(FAxis);
    if (taller)
        FRecombine = true;
}

// One row a line up to the view's height; more lines than rows share rows
// evenly, as many a row as the history holds for every row.
void TLineScanImage::Recombine()
{
    const int height = FArea.height();
    const int lines = std::clamp(FLinesShown, height, HISTORY_LINES);
    // Rounded up, so that at least the lines asked for are covered: 2048 lines in 500 rows make 5
    // a row, 2500 in all. With 0 lines chosen, `lines` becomes the height and each row is one
    // line. The history's size caps the result.
    const int perRow = std::max(1, std::min((lines + height - 1) / height, HISTORY_LINES / height));
    const int rows = std::min(height, HISTORY_LINES / perRow);
    FRows.Reset(rows);
    FCombiner.Start(perRow, FRule);
    // Only full groups count; a remainder of oldest lines too few for a row is left out.
    const int filled = std::min(rows, FHistory.Count() / perRow);
    std::vector<uint16_t> row(kLine);
    for (int r = filled - 1; r >= 0; --r) {
        FCombiner.Combine(FHistory, r * perRow, perRow, row.data());
        FRows.Push(Shown(row.data()), kLine, FHistory.Time(r * perRow));
    }
    FRecombine = false;
    // RenderAll will draw every row, so none is left to scroll in.
    FPending = 0;
    FRerender = true;
    UpdateLevels();
}

// Automatic levels are taken from the rows as shown, codes included, and stay as they are while
// there are no rows. Callers ask for the repaint; this only sets FRerender when the map changed.
// Under automatic levels a new palette or mark also emits levelsChanged, with the levels perhaps
// unchanged.
void TLineScanImage::UpdateLevels()
{
    TLevels levels = FFixedLevels;
    if (FAutoLevels) {
        levels = FMap.Levels();
        if (FRows.Count() > 0)
            levels = FAutoLevelsFrom.From(FRows.Count(), kLine, [this](int r) { return FRows.Line(r); });
    }
    FRowsSinceLevels = 0;
    if (FMap.Set(FPalette, levels, FMarkSaturated)) {
        FRerender = true;
        if (FAutoLevels)
            emit levelsChanged(FMap.Levels().low, FMap.Levels().high);
    }
}

// A few times a second, and only when rows came: steady while nothing changes.
void TLineScanImage::LevelsTick()
{
    if (!isVisible() || !FAutoLevels || FFrozen || FRowsSinceLevels == 0)
        return;
    UpdateLevels();
    if (FRerender)
        update();
}

// `row` has to exist both in the ring and in the picture. The cast relies on the picture's 32-bit
// format, one QRgb a pixel.
void TLineScanImage::RenderRow(int row)
{
    FColumns.Render(FRows.Line(row), FRule, FMap.Table(), reinterpret_cast<QRgb *>(FPicture.scanLine(row)));
}

void TLineScanImage::RenderAll()
{
    if (FPicture.size() != FArea.size())
        FPicture = QImage(FArea.size(), QImage::Format_RGB32);
    // Rows for which no lines have come yet keep this grey.
    FPicture.fill(kEmptyRow);
    const int rows = std::min(FRows.Count(), FPicture.height());
    for (int r = 0; r < rows; ++r)
        RenderRow(r);
    FRerender = false;
    FPending = 0;
}

// The rows there move down by the new ones; only those are rendered.
void TLineScanImage::RenderNew()
{
    const int height = FPicture.height();
    const int added = std::min(FPending, height);
    const qsizetype stride = FPicture.bytesPerLine();
    // Also detaches the picture from an image that Copy put on the clipboard, so that one does not
    // scroll along.
    uchar *bits = FPicture.bits();
    std::memmove(bits + added * stride, bits, static_cast<size_t>((height - added) * stride));
    const int rows = std::min(FRows.Count(), height);
    for (int r = 0; r < added && r < rows; ++r)
        RenderRow(r);
    // A ring shorter than the view keeps the rows past its end empty.
    for (int r = rows; r < std::min(height, rows + added); ++r)
        std::fill_n(reinterpret_cast<QRgb *>(FPicture.scanLine(r)), FPicture.width(), kEmptyRow.rgb());
    FPending = 0;
}

// Recombine goes first because it sets FRerender, and `drew` is read before rendering, which
// clears the flags it is made from.
void TLineScanImage::paintEvent(QPaintEvent *)
{
    if (FRecombine)
        Recombine();
    const bool drew = FRerender || FPending > 0;
    if (FRerender || FPicture.size() != FArea.size())
        RenderAll();
    else if (FPending > 0)
        RenderNew();

    QPainter p(this);
    const QColor window = palette().color(QPalette::Window);
    // The four strips around the picture, needed because Qt does not clear the widget. QRect's
    // right and bottom are the last pixel inside, hence the + 1.
    p.fillRect(QRect(0, 0, FArea.left(), height()), window);
    p.fillRect(QRect(FArea.right() + 1, 0, width() - FArea.right() - 1, height()), window);
    p.fillRect(QRect(FArea.left(), 0, FArea.width(), FArea.top()), window);
    p.fillRect(QRect(FArea.left(), FArea.bottom() + 1, FArea.width(), height() - FArea.bottom() - 1), window);
    p.drawImage(FArea.topLeft(), FPicture);
    FBar.Paint(p, FMap, FScale, QRect(0, FArea.top(), FArea.left() - kBarGap, FArea.height()), font(), devicePixelRatioF());
    if (FHover.Over(FArea))
        PaintReadOut(p);
    PaintFocusFrame(p, *this);
    p.end();
    // After the painter has ended, so that no slot runs while it is active on the widget.
    if (drew)
        emit redrawn();
}

// Outside the picture, or on a row not yet filled, the result is left at its defaults; callers
// take a pixel below 0 as nothing there.
TLineScanImage::TReadOut TLineScanImage::ReadOutAt(const QPoint &pos) const
{
    TReadOut at;
    const int row = pos.y() - FArea.top(), column = pos.x() - FArea.left();
    if (!FArea.contains(pos) || row >= FRows.Count() || column >= FColumns.Columns())
        return at;
    at.pixel = FColumns.PixelAt(column);
    // The newest line of the row: at 5 lines a row, row 10 is 50 lines ago.
    at.linesAgo = row * FCombiner.LinesPerRow();
    // Measured from the newest row, not from the present, so it stands still while the picture
    // does. Times are in nanoseconds.
    at.secondsAgo = static_cast<double>(FRows.Time(0) - FRows.Time(row)) * 1e-9;
    // With a quantity shown, the rows hold codes, and FScale turns the code into its value or
    // tells that there is none.
    at.count = FRows.Line(row)[at.pixel];
    at.value = FScale.NoValue(at.count) ? std::numeric_limits<double>::quiet_NaN() : FScale.Value(at.count);
    at.name = FScale.Name();
    at.decimals = FScale.Counts() ? 0 : FScale.Quantity().decimals;
    return at;
}

QString TLineScanImage::ReadOutText(const TReadOut &at, const TPixelCalibration &calibration)
{
    const QString value = at.name.isEmpty() || at.decimals == 0 ? NumberText::Screen(at.count)
                          : std::isnan(at.value)                 ? QStringLiteral("-")
                                                                 : TImageScale::Text(at.value, at.decimals);
    return tr("%1   %2 lines ago (%3 s)   %4 %5")
        .arg(calibration.PixelText(at.pixel), NumberText::Screen(at.linesAgo),
             QLocale().toString(at.secondsAgo, 'f', 3), at.name.isEmpty() ? tr("count") : at.name, value);
}

void TLineScanImage::PaintReadOut(QPainter &p)
{
    // Read anew at each paint, so the figures follow the rows that scroll under a pointer at rest.
    const TReadOut at = ReadOutAt(FHover.Pointer());
    if (at.pixel < 0)
        return;
    const QString text = ReadOutText(at, FCalibration);
    const QFontMetrics metrics(font());
    const QRect box = ReadOutBox::Place(QSize(metrics.horizontalAdvance(text) + 2 * kBoxPadding, metrics.height() + 2),
                                        FHover.Pointer(), rect());
    p.fillRect(box, kBoxColor);
    p.setPen(kLabelColor);
    p.setFont(font());
    p.drawText(box, Qt::AlignCenter, text);
}

size_t TLineScanImage::Bytes() const
{
    return FHistory.Bytes() + FRows.Bytes() + static_cast<size_t>(FPicture.sizeInBytes()) + FCombiner.Bytes() +
           FColumns.Bytes() + FMap.Bytes() + FAutoLevelsFrom.Bytes() +
           FRowValues.capacity() * sizeof(double) + FCodes.capacity() * sizeof(uint16_t);
}

// The picture alone, without colour bar or read-out, as last painted.
void TLineScanImage::Copy() const { QGuiApplication::clipboard()->setImage(FPicture); }

void TLineScanImage::resizeEvent(QResizeEvent *event)
{
    // Taken before Layout replaces it. A new height changes the rows and so ends a freeze through
    // Rebuild; a new width alone does not.
    const int height = FArea.height();
    Layout();
    if (FArea.height() != height)
        Rebuild();
    QWidget::resizeEvent(event);
}

void TLineScanImage::showEvent(QShowEvent *event)
{
    // Lines that came while the view was hidden are only in the history. Showing the view
    // therefore also ends a freeze.
    Rebuild();
    QWidget::showEvent(event);
}

void TLineScanImage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The bar keeps its picture while levels, palette and height stay the same, so it would
        // not notice a new font by itself.
        FBar.Forget();
        update();
    }
    QWidget::changeEvent(event);
}

bool TLineScanImage::event(QEvent *event)
{
    // Panning and zooming come first; what they leave goes to the hover and the base class.
    if (FInput.Take(event, FArea))
        return true;
    if (event->type() == QEvent::MouseMove) {
        // Accepted so that the move does not go on to the parent widget.
        event->accept();  // the hover took it
        return true;
    }
    return QWidget::event(event);
}

void TLineScanImage::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(event->globalPos());
    event->accept();
}

void TLineScanImage::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        event->accept();
        return;
    }
    // Other keys go to the base class, which ignores those it does not use, so that they reach the
    // parent.
    QWidget::keyPressEvent(event);
}
