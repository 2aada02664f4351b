/*
 * Recognises pan, wheel and double-click gestures and passes them on through the callbacks in
 * FGestures. The handlers return whether they took the event, so that a caller can offer it
 * elsewhere. A pan lasts from Press to Release, and FPanning is what ties the three mouse steps
 * together.
 */
#include "main/view/PixelAxisInput.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

bool TPixelAxisInput::Press(QMouseEvent *event, const QRect &area)
{
    const QPoint pos = event->position().toPoint();
    const bool pan = event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (!pan || !area.contains(pos))
        return false;
    FPanning = true;
    FPanOrigin = pos;
    FGestures.panStarted();
    FView->setCursor(Qt::ClosedHandCursor);
    event->accept();
    return true;
}

bool TPixelAxisInput::Move(QMouseEvent *event)
{
    if (!FPanning)
        return false;
    // The whole way since the press, not since the last move.
    FGestures.panned(event->position().toPoint() - FPanOrigin);
    return true;
}

bool TPixelAxisInput::Release(QMouseEvent *event)
{
    if (!FPanning || (event->button() != Qt::MiddleButton && event->button() != Qt::LeftButton))
        return false;
    FPanning = false;
    FView->unsetCursor();
    event->accept();
    return true;
}

bool TPixelAxisInput::DoubleClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    FGestures.reset();
    event->accept();
    return true;
}

bool TPixelAxisInput::Wheel(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    FGestures.zoomed(event->position().x(), delta);
    event->accept();
    return true;
}

std::pair<double, double> TPixelAxisInput::Zoom(double min, double max, double at, int angleDelta)
{
    // One notch, 120, scales the range by 0.8 about `at`: 0..100 at 25 becomes 5..85. Turned the
    // other way, it widens by 1.25.
    const double factor = std::pow(0.8, angleDelta / 120.0);
    at = std::clamp(at, min, max);
    return {at - (at - min) * factor, at + (max - at) * factor};
}
