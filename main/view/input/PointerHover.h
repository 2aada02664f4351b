// Where the pointer is over a view, for its read-out, as every view that
// reads out under the pointer keeps it: it watches the view's own events
// (a move of the pointer, its leaving, the view moved or resized under a
// pointer that stays) and asks the view for a redraw when it changed. Also
// the focus frame such a view draws while its keys work. UI thread.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QPainter;
class QWidget;

class TPointerHover : public QObject
{
public:
    // Watches `view`, which owns the hover.
    explicit TPointerHover(QWidget *view);

    // The pointer is over `area` of the view (in its coordinates).
    bool Over(const QRect &area) const { return FInside && area.contains(FPointer); }
    QPoint Pointer() const { return FPointer; }
    // Where the pointer is now, when no move or leave could tell: an open
    // menu held the pointer, or the view moved under it.
    void Follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *FView;
    bool FInside = false;  // the pointer is over the view, at FPointer
    QPoint FPointer;
};

// The style's focus frame along the view's edges, as a view shows that its
// keys work (also when a click rather than Tab gave it the focus); its edge
// only, so that a style that fills the frame does not tint the view. Does
// nothing while the view has no focus.
void PaintFocusFrame(QPainter &p, const QWidget &view);
