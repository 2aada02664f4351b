/*
 * Keeps the pointer's last place over a view by filtering the view's events, and asks for a redraw
 * at each change. Follow reads the place from the cursor itself where no mouse event tells it. The
 * focus frame is drawn separately and shares no state with this.
 */
#include "main/view/input/PointerHover.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace {

constexpr int kFocusFrame = 4;  // px along the edges that the focus frame may take

}  // namespace

TPointerHover::TPointerHover(QWidget *view) : QObject(view), FView(view)
{
    // Without tracking, moves would come only while a button is held.
    view->setMouseTracking(true);
    view->installEventFilter(this);
}

void TPointerHover::Follow()
{
    FPointer = FView->mapFromGlobal(QCursor::pos());
    FInside = FView->isVisible() && FView->rect().contains(FPointer);
    FView->update();
}

// Watches only: the view still takes each event itself.
bool TPointerHover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FView)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        FPointer = static_cast<QMouseEvent *>(event)->position().toPoint();
        FInside = true;
        FView->update();
        break;
    case QEvent::Leave:
        FInside = false;
        FView->update();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // FPointer is in the view's coordinates, so a view that moves under a still pointer makes
        // it out of date.
        if (FInside)
            Follow();
        break;
    default:
        break;
    }
    return false;
}

void PaintFocusFrame(QPainter &p, const QWidget &view)
{
    if (!view.hasFocus())
        return;
    const QRect all = view.rect();
    p.save();
    // Only a ring of 4 px is left to paint on: in a view of 200 x 100 the inner 192 x 92 stays
    // untouched.
    p.setClipRegion(QRegion(all) - QRegion(all.adjusted(kFocusFrame, kFocusFrame, -kFocusFrame, -kFocusFrame)));
    QStyleOptionFocusRect focus;
    focus.initFrom(&view);
    // Some styles draw the frame only with this state set, which a click does not give.
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.rect = all.adjusted(1, 1, -1, -1);
    focus.backgroundColor = view.palette().color(QPalette::Window);
    view.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, &view);
    p.restore();
}
