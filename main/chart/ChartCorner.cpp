#include "ChartCorner.h"

#include "ChartSaturation.h"
#include "ChartStyle.h"
#include "TextPictures.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>

QString TChartCorner::Text(const QString &rates, int saturated)
{
    QStringList lines;
    if (!rates.isEmpty())
        lines << rates;
    if (saturated > 0)
        lines << TChartSaturation::Text(saturated);
    return lines.join(QLatin1Char('\n'));
}

void TChartCorner::Paint(QPainter &p, const QString &rates, int saturated, const QRect &plot, const QFont &font,
                         qreal ratio)
{
    if (FRates != rates || FSaturated != saturated) {
        FRates = rates;
        FSaturated = saturated;
        const QString text = Text(rates, saturated);
        if (text.isEmpty())
            FPicture = QPixmap();
        else
            Draw(text, saturated > 0, font, ratio);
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
        p.setPen(saturation && &line == &lines.back() ? kSaturatedColor : kLabelColor);
        p.drawText(QRect(0, top, width - kBoxPadding, lineHeight), Qt::AlignRight | Qt::AlignVCenter, line);
        top += lineHeight;
    }
}
