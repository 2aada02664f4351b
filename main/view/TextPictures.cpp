/*
 * Draws each piece of text once into a pixmap at the display's ratio, so that a line is later put
 * together by copying.
 */
#include "main/view/TextPictures.h"

#include "main/view/ChartStyle.h"

#include <QFontMetrics>
#include <QPainter>

QPixmap newPicture(const QSize &size, const QColor &fill, qreal ratio)
{
    // The pixmap is sized in device pixels, and the ratio set next lets painters go on in logical
    // ones: 10 x 12 at ratio 2 holds 20 x 24.
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(fill);
    return picture;
}

namespace {

// A pixel to either side for glyphs that reach past their advance.
TTextPicture newText(const QString &text, const QFont &font, qreal ratio)
{
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(text);
    TTextPicture piece{newPicture(QSize(advance + 2, metrics.height()), kBoxColor, ratio), advance};
    QPainter p(&piece.picture);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(1, metrics.ascent()), text);
    return piece;
}

}  // namespace

void TTextPictures::Prepare(const QFont &font, qreal ratio)
{
    // The words' pictures stand for the digits too: Forget clears only them, and the digits are
    // then overwritten here.
    if (!FWordPictures.isEmpty())
        return;
    for (const QString &word : FWords)
        FWordPictures.append(newText(word, font, ratio));
    for (int d = 0; d < 10; ++d)
        FDigits[d] = newText(QString(QChar(u'0' + d)), font, ratio);
}

int TTextPictures::Height() const { return FDigits[0].picture.deviceIndependentSize().toSize().height(); }
