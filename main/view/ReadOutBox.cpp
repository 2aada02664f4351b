#include "main/view/ReadOutBox.h"

QRect ReadOutBox::Place(const QSize &size, const QPoint &at, const QRect &within)
{
    QRect box(QPoint(0, 0), size);
    box.moveBottomLeft(at + QPoint(GAP, -GAP));
    if (box.right() > within.right())
        box.moveRight(at.x() - GAP);
    if (box.top() < within.top())
        box.moveTop(at.y() + GAP);
    return box;
}
