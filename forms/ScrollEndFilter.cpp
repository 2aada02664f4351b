/*
 * Calls the handler when the left mouse button or a scrolling key is released on the slider, and
 * lets the event continue.
 */
#include "forms/ScrollEndFilter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>

namespace {

bool scrollEnded(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // A held key can send repeated releases; only the final one ends the scroll.
    if (key->isAutoRepeat())
        return false;
    switch (key->key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

}  // namespace

TScrollEndFilter::TScrollEndFilter(QSlider *slider, std::function<void()> handler)
    : QObject(slider), FHandler(std::move(handler))
{
    slider->installEventFilter(this);
}

bool TScrollEndFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the slider handles the release itself; blocking the slider's signals silences
    // the handler too.
    if (scrollEnded(event) && static_cast<QWidget *>(watched)->isEnabled() && !watched->signalsBlocked())
        FHandler();
    return false;
}
