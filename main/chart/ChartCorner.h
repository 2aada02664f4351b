// The box in the plot's top right corner: the rates while lines come, what
// the line drawn is (a mean, dark subtracted), its statistics when shown,
// then the count of saturated pixels when there are any. UI thread.
#pragma once

#include <QCoreApplication>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

// What the box tells, each part left empty or 0 to leave it out.
struct TCornerText {
    QString rates;
    int averaged = 1;  // lines in the mean drawn; 1: the line itself
    bool darkSubtracted = false;
    QString statistics;  // one or more lines
    int saturated = 0;

    bool operator==(const TCornerText &) const = default;
};

class TChartCorner
{
    Q_DECLARE_TR_FUNCTIONS(TChartCorner)

public:
    // The box's lines in that order, the saturation's last; empty when
    // there is nothing to tell.
    static QString Text(const TCornerText &parts);

    // The box at the top right of `plot`, none when Text is empty. Its
    // picture is drawn anew only when its text changed, a few times a
    // second at most.
    void Paint(QPainter &p, const TCornerText &parts, const QRect &plot, const QFont &font, qreal ratio);
    // Drops the picture, for a new font or display pixel ratio.
    void Forget() { FDrawn = false; }

private:
    void Draw(const QString &text, bool saturation, const QFont &font, qreal ratio);

    TCornerText FParts;   // what the picture shows
    bool FDrawn = false;  // false: to be drawn
    QPixmap FPicture;
};
