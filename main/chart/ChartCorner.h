// The box in the plot's top right corner: the tools' lines, in the order
// of the chart's list of tools (chartTools() in LineChart.cpp, which alone
// says it). It is painted first, under the line and the tools' marks, so
// that with every tool on it hides none of them. UI thread.
#pragma once

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

// One tool's part of the box: one or more lines of text.
struct TCornerLine {
    QString text;
    bool alert = false;  // drawn in the saturation's red

    bool operator==(const TCornerLine &) const = default;
};
using TCornerLines = QList<TCornerLine>;

class TChartCorner
{
public:
    // The box's lines joined, empty when there is nothing to tell.
    static QString Text(const TCornerLines &lines);

    // The box at the top right of `plot`, none when Text is empty, as wide
    // as its longest row and as high as its rows, closer together when the
    // plot is low. Its picture is drawn anew only when its lines changed, a
    // few times a second at most, or after Forget.
    void Paint(QPainter &p, const TCornerLines &lines, const QRect &plot, const QFont &font, qreal ratio);
    // Where Paint puts the box for these lines; empty when there is none.
    QRect Place(const TCornerLines &lines, const QRect &plot, const QFont &font, qreal ratio);
    // Drops the picture, for a new font or display pixel ratio.
    void Forget() { FDrawn = false; }

private:
    // `room`: the height the box may take.
    void Draw(const TCornerLines &lines, const QFont &font, qreal ratio, int room);

    TCornerLines FLines;  // what the picture shows
    bool FDrawn = false;  // false: to be drawn
    QPixmap FPicture;
};
