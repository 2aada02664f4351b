/*
 * Joins the parts of the corner box into one text and keeps a picture of it between paints. Paint
 * compares the parts with those last drawn, goes through Text and Draw only when they differ or
 * after Forget, and then copies the picture to the plot. Font and ratio are not compared, so a
 * change of either shows only once Forget has been called.
 */
#include "ChartCorner.h"

#include "ChartSaturation.h"
#include "ChartStyle.h"
#include "TextPictures.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QStringList>

#include <algorithm>

QString TChartCorner::Text(const TCornerText &parts)
{
    QStringList lines;
    if (!parts.rates.isEmpty())
        lines << parts.rates;
    if (parts.averaged > 1)
        lines << tr("mean of %1 lines").arg(QLocale().toString(parts.averaged));
    if (parts.darkSubtracted)
        lines << tr("dark subtracted");
    if (!parts.statistics.isEmpty())
        lines << parts.statistics;
    if (parts.saturated > 0)
        lines << TChartSaturation::Text(parts.saturated);
    return lines.join(QLatin1Char('\n'));
}

void TChartCorner::Paint(QPainter &p, const TCornerText &parts, const QRect &plot, const QFont &font, qreal ratio)
{
    if (!FDrawn || !(FParts == parts)) {
        FParts = parts;
        FDrawn = true;
        const QString text = Text(parts);
        // A null picture stands for an empty box. FDrawn stays true, so the text is not put
        // together again until the parts change.
        if (text.isEmpty())
            FPicture = QPixmap();
        else
            Draw(text, parts.saturated > 0, font, ratio);
    }
    if (!FPicture.isNull())
        p.drawPixmap(QPointF(plot.right() - 2 - FPicture.deviceIndependentSize().width(), plot.top() + 2), FPicture);
}

// The saturation's line, when there is one, comes last, in red.
void TChartCorner::Draw(const QString &text, bool saturation, const QFont &font, qreal ratio)
{
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height() + 2;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line) + 2 * kBoxPadding);
    FPicture = newPicture(QSize(width, lineHeight * static_cast<int>(lines.size())), kBoxColor, ratio);
    QPainter p(&FPicture);
    p.setFont(font);
    int top = 0;
    for (const QString &line : lines) {
        // The last line is told by its address, not its wording. It is the saturation's because
        // Text appends that part last; a part added after it there would turn red instead.
        p.setPen(saturation && &line == &lines.back() ? kSaturatedColor : kLabelColor);
        p.drawText(QRect(0, top, width - kBoxPadding, lineHeight), Qt::AlignRight | Qt::AlignVCenter, line);
        top += lineHeight;
    }
}
