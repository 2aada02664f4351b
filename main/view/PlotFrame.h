// The frame that every chart is: its two axes and their cached picture
// (drawn anew only when the size, the font or a range on show moved), the
// mapping between values and widget points both ways, the pointer's hover
// and its read-out box, drawn after everything else on the plot and clear
// of the boxes the chart keeps clear (its corner, its title) where it can,
// the rubber band, pan, wheel zoom, reset, and the focus frame. A chart
// adds what it draws (PaintPlot), what the pointer reads (PaintReadOut)
// and what a gesture's ranges do (RangeAsked, ResetAsked). UI thread.
#pragma once

#include "main/view/input/AxisInput.h"
#include "main/view/input/BandZoom.h"
#include "main/view/ChartAxes.h"
#include "main/view/input/PointerHover.h"

#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

class TPlotFrame : public QWidget
{
    Q_OBJECT

public:
    ~TPlotFrame() override;

    // The ranges on show.
    const TChartAxis &AxisX() const { return FAxisX; }
    const TChartAxis &AxisY() const { return FAxisY; }
    // Where the plot is drawn, in widget coordinates.
    QRect PlotArea() const { return FPlot; }
    // Values to widget coordinates at the ranges on show, and back.
    TChartMapping Mapping() const { return ChartAxes::Mapping(FPlot, FAxisX, FAxisY); }
    QPointF ToScreen(const QPointF &value) const;
    QPointF ToValue(const QPointF &pos) const;
    // Where the read-out's box was drawn at the last paint; empty for none.
    QRect ReadOutBoxArea() const { return FReadOutBox; }
    // The read-out where the pointer is now, when no move or leave could
    // tell: an open menu held the pointer, or the view moved under it.
    void FollowPointer() { FHover.Follow(); }

protected:
    TPlotFrame(const TChartAxis &x, const TChartAxis &y, QWidget *parent);

    enum class TGesture { Band, Pan, Wheel };
    // A gesture asks for these ranges; by default they are shown.
    virtual void RangeAsked(TGesture gesture, double xMin, double xMax, double yMin, double yMax);
    // A double click, or the chart's own reset.
    virtual void ResetAsked() = 0;
    // Shows the ranges (clamped as a zoom is), then RangeChanged.
    void ShowRange(double xMin, double xMax, double yMin, double yMax);
    virtual void RangeChanged() {}

    // In this order at each paint: Prepare, the axes' picture, PaintPlot
    // (clipped to the plot), PaintReadOut (also clipped, only while the
    // pointer is over the plot), the focus frame, Painted.
    virtual void Prepare() {}
    virtual void PaintPlot(QPainter &p) = 0;
    virtual void PaintReadOut(QPainter &, const QPoint &) {}
    virtual void Painted() {}
    // The axes' picture was drawn anew: small pictures of the font and
    // display ratio drawn before go too.
    virtual void PicturesForgotten() {}
    // The plot moved or took another size.
    virtual void PlotMoved() {}

    // During PaintPlot: a box on the plot that the read-out keeps clear of.
    void KeepClear(const QRect &box) { FKeepClear.push_back(box); }
    // During PaintReadOut: where a read-out box of `size` goes beside `at`.
    QRect PlaceReadOut(const QSize &size, const QPoint &at);
    // A read-out of plain text beside `at`, placed so.
    void PaintReadOutText(QPainter &p, const QPoint &at, const QString &text);
    bool Hovering() const { return FHover.Over(FPlot); }
    QPoint Pointer() const { return FHover.Pointer(); }

    TChartAxis &AxisXToSet() { return FAxisX; }
    TChartAxis &AxisYToSet() { return FAxisY; }
    // A new x axis (a new title): its title takes the frame's font.
    void SetAxisX(const TChartAxis &x);
    // The plot laid out anew (the count axis' labels may have widened).
    void Layout();

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Pan(const QPoint &moved);

    TChartAxis FAxisX;
    TChartAxis FAxisY;
    QRect FPlot;
    QPixmap FAxes;  // background, grid, ticks and titles
    bool FAxesStale = true;  // a new size, font or title
    double FDrawnXMin = 0, FDrawnXMax = 0, FDrawnYMin = 0, FDrawnYMax = 0;  // the ranges FAxes shows

    TPointerHover FHover;
    TAxisInput FInput;  // pan, wheel and reset
    TBandZoom FBandZoom;
    double FPanX = 0, FPanY = 0;  // the ranges' start where a pan began
    std::vector<QRect> FKeepClear;
    QRect FReadOutBox;
};
