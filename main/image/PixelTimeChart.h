// One pixel over time, a plot frame: the counts of one pixel in every line
// the image's history holds, the newest at the right (at 0), older lines
// to the left, on an axis of lines ago or of seconds ago from the lines'
// arrival times, labelled as the read-out counts them, 0 at the right.
// It follows new lines at display rate and holds still while frozen (a
// copy of the history is taken then, while the view is shown, so that
// every pixel can still be chosen). As on the line chart, the wheel zooms
// the time axis around the pointer, a drag with the middle button (or Shift
// and the left one) pans it, a rubber band zooms into both axes and a double
// click resets them; the counts' range follows the values on show, unless a
// band chose it, until the reset or another pixel. The read-out under the
// pointer gives lines ago, seconds ago and the count. Escape asks to be
// closed, Ctrl+C copies the table. UI thread.
#pragma once

#include "main/data/axis/PixelCalibration.h"
#include "main/data/image/LineHistory.h"
#include "main/data/image/PixelColumn.h"
#include "main/view/PlotFrame.h"
#include "main/view/pace/RedrawPacer.h"

#include <QPolygonF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TPixelTimeChart : public TPlotFrame
{
    Q_OBJECT

public:
    // `history` (the image's) outlives the view.
    explicit TPixelTimeChart(const TLineHistory &history, QWidget *parent = nullptr);
    ~TPixelTimeChart() override;

    // The pixel shown, 0..LINE-1.
    void SetPixel(int pixel);
    int Pixel() const { return FPixel; }
    // The pixel axis' calibration in force: the title and the read-out give
    // the pixel's value first.
    void SetCalibration(const TPixelCalibration &calibration);
    // What the top left says: the pixel, as the calibration says it.
    QString Title() const { return FCalibration.PixelText(FPixel); }
    // The time axis in seconds ago rather than lines ago.
    void SetSeconds(bool on);
    bool Seconds() const { return FSeconds; }
    // Frozen: the history as it is now (or when the view is shown next) is
    // kept and shown; live again, the newest lines. Copies and read-outs
    // are of what is shown.
    void SetFrozen(bool frozen);
    // What the trace shows: the counts (no `value`), or what `value` makes
    // of the count of a pixel (the line's quantity), on a count axis of
    // that quantity; its range follows the values on show anew. Counts
    // that stay counts change nothing.
    using TPixelValue = std::function<double(int pixel, double count)>;
    void SetQuantity(const TLineQuantity &quantity, TPixelValue value);
    // A line entered the history: a redraw at display rate.
    void LineAdded();
    // While the view is shown, a click of the left button on `source`
    // chooses the pixel `pixelAt` gives for the point (none for -1).
    void PickFrom(QWidget *source, std::function<int(const QPoint &)> pixelAt);

    // What lies under a widget point: `ago` -1 when no line.
    struct TReadOut {
        int ago = -1;
        double secondsAgo = 0;
        int count = 0;
        double value = 0;  // what the count stands for: itself, or the quantity's value (NaN: none)
        QString name;      // "count", or the quantity's name in lower case
        int decimals = 0;  // of `value`
    };
    TReadOut ReadOutAt(const QPoint &pos) const;
    // "N lines ago   T s ago   count C" in the user's locale; the
    // quantity's name and value in place of the count's, "-" for none; the
    // read-out shows the pixel's Title before it while a calibration is in
    // force.
    static QString ReadOutText(const TReadOut &at);
    // "Lines ago<TAB>Seconds ago<TAB>Counts" (the quantity's header), then
    // a row each line held, newest first, C locale, seconds to the
    // microsecond, a value with the quantity's decimals, none left empty.
    QString Table() const;
    void Copy() const;

signals:
    // Escape: back to the image.
    void closeRequested();
    // A right click: the context menu at `globalPos`.
    void menuRequested(const QPoint &globalPos);
    // After each paint that drew newer lines.
    void redrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The frame's.
    void RangeAsked(TGesture gesture, double xMin, double xMax, double yMin, double yMax) override;
    void ResetAsked() override { ResetView(); }
    void Prepare() override;
    void PaintPlot(QPainter &p) override;
    void PaintReadOut(QPainter &p, const QPoint &pointer) override;
    void Painted() override;

    void Hold(bool on);
    const TLineHistory &Shown() const { return FFrozenHistory ? *FFrozenHistory : FHistory; }
    // The time axis' value of line `ago`: -ago, or minus its seconds ago.
    double XOf(int ago) const;
    void ResetView();
    // The time axis' fixed range from the lines held (and the range on show
    // when it shows them all), the counts' from the values on show.
    void FitRanges();
    // The counts' range, out to round counts, over the n lines' values in the time range on show.
    void FitCountsToValues(int n);
    void BuildTrace();
    // The value of the pixel's count `ago` lines ago.
    double ValueAgo(int ago) const;

    const TLineHistory &FHistory;
    TPixelColumn FColumn;  // the pixel's counts in the history shown
    std::unique_ptr<TLineHistory> FFrozenHistory;  // the history as frozen, held while shown
    bool FFreezeAsked = false;  // frozen by SetFrozen, shown or not
    int FPixel = 0;
    TPixelCalibration FCalibration;
    bool FSeconds = false;
    quint64 FDrawnTotal = 0;  // lines pushed as of the last paint
    bool FNewer = false;      // this paint draws lines newer than the paint before's
    bool FWhole = true;  // the time axis shows every line held, and keeps doing so as lines come
    bool FCountsChosen = false;  // a band chose the counts' range: it does not follow the values
    TLineQuantity FQuantity = TLineQuantity::Counts(0, false);
    TPixelValue FValue;  // empty: the counts themselves

    QPolygonF FPolyline;
    TRedrawPacer FPacer;
    struct TSource {
        QWidget *widget;
        std::function<int(const QPoint &)> pixelAt;
        QPoint pressed;
        bool down = false;
    };
    std::vector<TSource> FSources;
};
