// Zoom by a rubber band, as every plot frame has it:
// a drag with the left button over the view's area draws the band, and
// letting go zooms into it; a drag of less than a few pixels either way is
// a click and zooms nothing. UI thread.
#pragma once

#include <QPoint>
#include <QRect>

#include <functional>

class QMouseEvent;
class QRubberBand;
class QWidget;

class TBandZoom
{
public:
    // `zoomed` gets the band let go, in `view`'s coordinates, within the area.
    TBandZoom(QWidget *view, std::function<void(const QRect &band)> zoomed);

    // Each returns true when it took the event (and accepted it).
    bool Press(QMouseEvent *event, const QRect &area);
    bool Move(QMouseEvent *event);
    bool Release(QMouseEvent *event);
    // A double click: the band goes, and nothing is zoomed.
    void Cancel();


private:
    QRubberBand *FBand;  // a child of the view
    std::function<void(const QRect &)> FZoomed;
    QRect FArea;
    QPoint FOrigin;
    bool FBanding = false;
};
