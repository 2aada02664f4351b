// Pan, wheel zoom and reset of a view's horizontal axis, as the charts and
// the image share them: a drag with the middle button (or Shift and the
// left one) pans, so that the values under the pointer follow it; the
// wheel zooms around the value under the pointer, which stays put; a
// double click with the left button resets. The view says where its area
// is and what each gesture does to it. UI thread.
#pragma once

#include <QPoint>
#include <QRect>

#include <functional>
#include <utility>

class QEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

class TAxisInput
{
public:
    struct TGestures {
        std::function<void()> panStarted;           // the range on show is where the pan began
        std::function<void(QPoint moved)> panned;  // the pointer moved this far (px) since
        std::function<void(double atX, int angleDelta)> zoomed;
        std::function<void()> reset;
    };

    TAxisInput(QWidget *view, TGestures gestures) : FView(view), FGestures(std::move(gestures)) {}

    // Each returns true when it took the event (and accepted it).
    bool Press(QMouseEvent *event, const QRect &area);
    bool Move(QMouseEvent *event);
    bool Release(QMouseEvent *event);
    bool DoubleClick(QMouseEvent *event);
    bool Wheel(QWheelEvent *event);
    // Any of the above by the event's type; false for other events.
    bool Take(QEvent *event, const QRect &area);

    // The range min..max zoomed by a wheel's `angleDelta` around the value
    // `at`, which stays put: one step of a common wheel (120) shows 0.8 of it.
    static std::pair<double, double> Zoom(double min, double max, double at, int angleDelta);

private:
    QWidget *FView;
    TGestures FGestures;
    bool FPanning = false;
    QPoint FPanOrigin;
};
