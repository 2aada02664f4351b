/*
 * Writes a line's counts as tab-separated rows numbered from pixel 0, which replace the
 * clipboard's content.
 */
#include "ChartClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

QString TChartClipboard::LineAsText(const std::vector<uint16_t> &counts)
{
    QString text;
    // A row takes at most 12 characters while the index has up to five digits: 5 + 1 + 5 + 1. The
    // header takes 13 of the 16.
    text.reserve(static_cast<qsizetype>(counts.size()) * 12 + 16);
    text += QStringLiteral("Pixel\tCounts\n");
    for (size_t i = 0; i < counts.size(); ++i) {
        text += QString::number(i);
        text += QLatin1Char('\t');
        text += QString::number(counts[i]);
        text += QLatin1Char('\n');
    }
    return text;
}

void TChartClipboard::Copy(const std::vector<uint16_t> &counts)
{
    QGuiApplication::clipboard()->setText(LineAsText(counts));
}
