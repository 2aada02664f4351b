/*
 * Turns a view's mouse and wheel events into calls of its gesture callbacks. Take sorts an event
 * by type; a press starts a pan, and moves and the release count only while it lasts. The ranges
 * stay with the view, which can work out a wheel step with Zoom.
 */
#include "main/view/input/AxisInput.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

bool TAxisInput::Press(QMouseEvent *event, const QRect &area)
{
    const QPoint pos = event->position().toPoint();
    // A plain left press is refused here, which leaves it free for another use such as a rubber
    // band.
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

bool TAxisInput::Move(QMouseEvent *event)
{
    if (!FPanning)
        return false;
    // The distance is from the press, not from the last move, so it must be applied to the range
    // kept at panStarted or the pan would add up.
    FGestures.panned(event->position().toPoint() - FPanOrigin);
    return true;
}

bool TAxisInput::Release(QMouseEvent *event)
{
    if (!FPanning || (event->button() != Qt::MiddleButton && event->button() != Qt::LeftButton))
        return false;
    FPanning = false;
    FView->unsetCursor();
    event->accept();
    return true;
}

bool TAxisInput::DoubleClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    FGestures.reset();
    event->accept();
    return true;
}

bool TAxisInput::Wheel(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely sideways wheel movement has no y part and is left untaken.
    if (delta == 0)
        return false;
    FGestures.zoomed(event->position().x(), delta);
    event->accept();
    return true;
}

bool TAxisInput::Take(QEvent *event, const QRect &area)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return Press(static_cast<QMouseEvent *>(event), area);
    case QEvent::MouseMove:
        return Move(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return Release(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonDblClick:
        return DoubleClick(static_cast<QMouseEvent *>(event));
    case QEvent::Wheel:
        return Wheel(static_cast<QWheelEvent *>(event));
    default:
        return false;
    }
}

std::pair<double, double> TAxisInput::Zoom(double min, double max, double at, int angleDelta)
{
    // Steps multiply: 120 gives 0.8, 240 gives 0.64, and -120 gives 1.25, which undoes one step
    // in.
    const double factor = std::pow(0.8, angleDelta / 120.0);
    // A pointer beyond the range zooms around the nearer end; min must not exceed max.
    at = std::clamp(at, min, max);
    // Both sides shrink by the same factor, which keeps `at` in place: 0..100 around 25 at 120
    // becomes 5..85.
    return {at - (at - min) * factor, at + (max - at) * factor};
}
