/*
 * Moves the widget when its parent resizes, keeping its y; the parent must be set before
 * construction, which dereferences it.
 */
#include "forms/RightAnchor.h"

#include <QEvent>
#include <QWidget>

TRightAnchor::TRightAnchor(QWidget *widget, int gap) : QObject(widget), FWidget(widget), FGap(gap)
{
    widget->parentWidget()->installEventFilter(this);
}

bool TRightAnchor::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        FWidget->move(FWidget->parentWidget()->width() - FGap - FWidget->width(), FWidget->y());
    return false;
}
