// Small pictures drawn once and then copied: drawing shapes and laying out
// text cost more than copying their pixels. UI thread.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <array>

// A picture of `size` device-independent pixels at the display's `ratio`,
// filled with `fill`.
QPixmap newPicture(const QSize &size, const QColor &fill, qreal ratio);

struct TTextPicture {
    QPixmap picture;  // the text on the box colour, one pixel wider to either side
    int advance = 0;  // px to the next piece
};

// A few fixed words and the ten digits, so that a text that changes with
// every line is put together from copies rather than laid out anew.
class TTextPictures
{
public:
    explicit TTextPictures(QStringList words) : FWords(std::move(words)) {}

    // Draws the pictures in `font` at `ratio` if they are not there yet.
    void Prepare(const QFont &font, qreal ratio);
    // Drops them, for a new font or display pixel ratio.
    void Forget() { FWordPictures.clear(); }

    // Valid after Prepare.
    const TTextPicture &Word(int i) const { return FWordPictures[i]; }
    const TTextPicture &Digit(int d) const { return FDigits[d]; }
    int Height() const;  // px of a piece

private:
    QStringList FWords;
    QList<TTextPicture> FWordPictures;  // empty until prepared
    std::array<TTextPicture, 10> FDigits;
};
