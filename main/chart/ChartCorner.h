// The box in the plot's top right corner: the rates while lines come, then
// the count of saturated pixels when there are any. UI thread.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

class TChartCorner
{
public:
    // The box's lines: `rates` when not empty, then the saturation's; empty
    // when neither.
    static QString Text(const QString &rates, int saturated);

    // The box at the top right of `plot`, none when Text is empty. Its
    // picture is drawn anew only when its text changed, a few times a
    // second at most.
    void Paint(QPainter &p, const QString &rates, int saturated, const QRect &plot, const QFont &font, qreal ratio);
    // Drops the picture, for a new font or display pixel ratio.
    void Forget() { FSaturated = -1; }

private:
    void Draw(const QString &text, bool saturation, const QFont &font, qreal ratio);

    QString FRates;       // what the picture shows
    int FSaturated = -1;  // what the picture counts; -1: to be drawn
    QPixmap FPicture;
};
