/*
 * Draws the tools' lines into a picture once and reuses it for later paints. Paint asks Place for
 * the box, and Place calls Draw first when the picture is out of date, so both agree on the size.
 * Lines without text take no row, and with no text at all the picture is null and the box empty.
 */
#include "main/chart/ChartCorner.h"

#include "main/view/ChartStyle.h"
#include "main/view/TextPictures.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>

QString TChartCorner::Text(const TCornerLines &lines)
{
    QStringList texts;
    for (const TCornerLine &line : lines)
        if (!line.text.isEmpty())
            texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

QRect TChartCorner::Place(const TCornerLines &lines, const QRect &plot, const QFont &font, qreal ratio)
{
    // The comparison includes the alert flag, so a line that only changes its colour is drawn
    // again.
    if (!FDrawn || FLines != lines) {
        FLines = lines;
        FDrawn = true;
        if (Text(lines).isEmpty())
            FPicture = QPixmap();
        else
            Draw(lines, font, ratio, plot.height() - 4);
    }
    if (FPicture.isNull())
        return {};
    // The picture has more pixels than this on a dense display; the box is measured in the plot's
    // units.
    const QSize size = FPicture.deviceIndependentSize().toSize();
    return {QPoint(plot.right() - 2 - size.width(), plot.top() + 2), size};
}

void TChartCorner::Paint(QPainter &p, const TCornerLines &lines, const QRect &plot, const QFont &font, qreal ratio)
{
    const QRect box = Place(lines, plot, font, ratio);
    if (!box.isEmpty())
        p.drawPixmap(box.topLeft(), FPicture);
}

void TChartCorner::Draw(const TCornerLines &lines, const QFont &font, qreal ratio, int room)
{
    const QFontMetrics metrics(font);
    struct TRow {
        QString text;
        bool alert;
    };
    QList<TRow> rows;
    for (const TCornerLine &line : lines)
        if (!line.text.isEmpty())
            for (const QString &text : line.text.split(QLatin1Char('\n')))
                rows.append({text, line.alert});
    // Rows two pixels apart, or where a low plot has no room for that,
    // touching, with a pixel above the first and below the last.
    const int count = static_cast<int>(rows.size());
    // With a font 15 high, four rows need 68 spaced. In a room of 65 they touch instead and take 4
    // * 15 + 2 = 62.
    const bool spaced = count * (metrics.height() + 2) <= room;
    const int lineHeight = metrics.height() + (spaced ? 2 : 0);
    int width = 0;
    for (const TRow &row : rows)
        width = std::max(width, metrics.horizontalAdvance(row.text) + 2 * kBoxPadding);
    FPicture = newPicture(QSize(width, lineHeight * count + (spaced ? 0 : 2)), kBoxColor, ratio);
    QPainter p(&FPicture);
    p.setFont(font);
    int top = spaced ? 0 : 1;
    for (const TRow &row : rows) {
        p.setPen(row.alert ? kSaturatedColor : kLabelColor);
        // The rectangle ends kBoxPadding before the edge, so right-aligned rows keep that margin.
        p.drawText(QRect(0, top, width - kBoxPadding, lineHeight), Qt::AlignRight | Qt::AlignVCenter, row.text);
        top += lineHeight;
    }
}
