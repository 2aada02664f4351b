// One pixel over time: the counts of one pixel in every line the image's
// history holds, the newest at the right (at 0), older lines to the left,
// on an axis of lines ago or of seconds ago from the lines' arrival times.
// It follows new lines at display rate and holds still while frozen (a
// copy of the history is taken then, while the view is shown, so that
// every pixel can still be chosen). As on the line chart, the wheel zooms
// the time axis around the pointer, a drag with the middle button (or Shift
// and the left one) pans it, a rubber band zooms into both axes and a double
// click resets them; the counts' range follows the values on show, unless a
// band chose it, until the reset or another pixel. The read-out under the pointer gives lines ago, seconds ago and
// the count. Escape asks to be closed, Ctrl+C (or Ctrl+Shift+T) copies the
// table. UI thread.
#pragma once

#include "main/chart/ChartAxes.h"
#include "main/data/LineHistory.h"
#include "main/view/BandZoom.h"
#include "main/view/PixelAxisInput.h"
#include "main/view/RedrawPacer.h"

#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TPixelTimeChart : public QWidget
{
    Q_OBJECT

public:
    // `history` (the image's) outlives the view.
    explicit TPixelTimeChart(const TLineHistory &history, QWidget *parent = nullptr);
    ~TPixelTimeChart() override;

    // The pixel shown, 0..LINE-1.
    void SetPixel(int pixel);
    int Pixel() const { return FPixel; }
    // The time axis in seconds ago rather than lines ago.
    void SetSeconds(bool on);
    bool Seconds() const { return FSeconds; }
    // Frozen: the history as it is now (or when the view is shown next) is
    // kept and shown; live again, the newest lines. Copies and read-outs
    // are of what is shown.
    void SetFrozen(bool frozen);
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
    };
    TReadOut ReadOutAt(const QPoint &pos) const;
    // "N lines ago   T s ago   count C" in the user's locale.
    static QString ReadOutText(const TReadOut &at);
    // "Lines ago<TAB>Seconds ago<TAB>Counts", then a row each line held,
    // newest first, C locale, seconds to the microsecond.
    QString Table() const;
    void Copy() const;
    // The read-out where the pointer is now, when no move or leave could
    // tell: an open menu held the pointer, or the view moved under it.
    void FollowPointer();
    QRect PlotArea() const { return FPlot; }
    const TChartAxis &AxisX() const { return FAxisX; }
    const TChartAxis &AxisY() const { return FAxisY; }

signals:
    // Escape: back to the image.
    void closeRequested();
    // A right click: the context menu at `globalPos`.
    void menuRequested(const QPoint &globalPos);
    // After each paint that drew newer lines.
    void redrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Hold(bool on);
    const TLineHistory &Shown() const { return FFrozen ? *FFrozen : FHistory; }
    // The time axis' value of line `ago`: -ago, or minus its seconds ago.
    double XOf(int ago) const;
    void ResetView();
    // The time axis' fixed range from the lines held, the counts' from the
    // values on show; the axes' picture goes stale only when they moved.
    void FitCounts();
    // The counts' range, out to round counts, over the n lines' values in the time range on show.
    void FitCountsToValues(int n);
    void Layout();
    void TakeColumn();
    int ValueAt(int ago) const { return FColumn[static_cast<size_t>((FColumnNewest - ago + FColumnSize) % FColumnSize)]; }

    const TLineHistory &FHistory;
    // The pixel's counts, a ring as the history's, so that a redraw reads
    // them one after another rather than one from each line.
    std::vector<uint16_t> FColumn;
    int FColumnSize = 1;
    int FColumnNewest = 0;
    quint64 FColumnTotal = 0;  // the history's Total() the column is as of
    std::unique_ptr<TLineHistory> FFrozen;  // the history when frozen, while shown
    bool FFreeze = false;  // asked to be frozen
    int FPixel = 0;
    bool FSeconds = false;
    quint64 FDrawnTotal = 0;  // lines pushed as of the last paint
    bool FWhole = true;  // the time axis shows every line held, and keeps doing so as lines come
    bool FCountsChosen = false;  // a band chose the counts' range: it does not follow the values

    TChartAxis FAxisX;
    TChartAxis FAxisY;
    QRect FPlot;
    QPixmap FAxes;
    bool FAxesStale = true;
    double FOldXMin = 0, FOldXMax = 0, FOldYMin = 0, FOldYMax = 0;  // the ranges FAxes was drawn for
    QPolygonF FPolyline;
    TRedrawPacer FPacer;
    TPixelAxisInput FInput;
    TBandZoom FBandZoom;
    double FPanMin = 0;
    bool FHover = false;
    QPoint FPointer;
    struct TSource {
        QWidget *widget;
        std::function<int(const QPoint &)> pixelAt;
        QPoint pressed;
        bool down = false;
    };
    std::vector<TSource> FSources;
};
