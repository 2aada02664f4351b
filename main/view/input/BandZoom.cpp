/*
 * Follows a left drag from press to release, showing it as a rubber band, and hands the final
 * rectangle to the callback. The area given at the press holds for the whole drag.
 */
#include "main/view/input/BandZoom.h"

#include <QMouseEvent>
#include <QRubberBand>

#include <utility>

namespace {

constexpr int kMinBand = 3;  // px: a smaller drag is a click

}  // namespace

TBandZoom::TBandZoom(QWidget *view, std::function<void(const QRect &band)> zoomed)
    : FBand(new QRubberBand(QRubberBand::Rectangle, view)), FZoomed(std::move(zoomed))
{
}

bool TBandZoom::Press(QMouseEvent *event, const QRect &area)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !area.contains(pos))
        return false;
    FBanding = true;
    FArea = area;
    FOrigin = pos;
    FBand->setGeometry(QRect(FOrigin, QSize()));
    FBand->show();
    event->accept();
    return true;
}

bool TBandZoom::Move(QMouseEvent *event)
{
    if (!FBanding)
        return false;
    // A drag up or to the left gives negative sizes, hence normalized; the cut keeps the band
    // inside the area when the pointer leaves it.
    FBand->setGeometry(QRect(FOrigin, event->position().toPoint()).normalized() & FArea);
    return true;
}

bool TBandZoom::Release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !FBanding)
        return false;
    // Ends the drag and hides the band before the callback runs; FOrigin and FArea stay as they
    // were for the next line.
    Cancel();
    const QRect band = QRect(FOrigin, event->position().toPoint()).normalized() & FArea;
    if (band.width() >= kMinBand && band.height() >= kMinBand)
        FZoomed(band);
    event->accept();
    return true;
}

void TBandZoom::Cancel()
{
    FBanding = false;
    FBand->hide();
}
