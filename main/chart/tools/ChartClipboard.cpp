/*
 * Turns the drawn line and the tools' extra columns into tab-separated text and puts it on the
 * clipboard. Attach's entry asks the host for line, columns, quantity and calibration at each
 * trigger, so the copy matches the state at that moment. LineAsText builds the text without
 * touching the clipboard.
 */
#include "main/chart/tools/ChartClipboard.h"

#include "main/chart/ChartMenu.h"
#include "main/data/figures/NumberText.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include <cmath>

namespace {

// A pixel without value is an empty cell: no "nan" for a spreadsheet.
void appendValue(QString &text, double value, int decimals)
{
    if (std::isfinite(value))
        text += NumberText::Clipboard(value, decimals);
}

}  // namespace

QString TChartClipboard::LineAsText(const std::vector<double> &line, const TLineColumns &columns, int decimals,
                                    const QString &header, const TPixelCalibration &calibration)
{
    const bool calibrated = calibration.Valid();
    QString text;
    // An estimate of 12 characters a cell, to spare regrowing: 1000 pixels with one extra column
    // reserve 1000 * 3 * 12 + 32 = 36032. Longer text still fits, as the string grows.
    text.reserve(static_cast<qsizetype>(line.size() * (columns.size() + 2)) * 12 + 32);
    text += QStringLiteral("Pixel\t");
    if (calibrated)
        text += calibration.Title() + QLatin1Char('\t');
    text += header;
    for (const TLineColumn &column : columns) {
        text += QLatin1Char('\t');
        text += column.header;
    }
    text += QLatin1Char('\n');
    for (size_t i = 0; i < line.size(); ++i) {
        text += QString::number(i);
        text += QLatin1Char('\t');
        if (calibrated) {
            text += NumberText::Clipboard(calibration.Value(static_cast<double>(i)), TPixelCalibration::COPY_DECIMALS);
            text += QLatin1Char('\t');
        }
        appendValue(text, line[i], decimals);
        for (const TLineColumn &column : columns) {
            text += QLatin1Char('\t');
            // The tab is written before this test, so a column shorter than the line leaves empty
            // cells and later columns keep their place.
            if (i < column.values.size())
                appendValue(text, column.values[i], decimals);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void TChartClipboard::Copy(const std::vector<double> &line, const TLineColumns &columns,
                           const TLineQuantity &quantity, const TPixelCalibration &calibration)
{
    QGuiApplication::clipboard()->setText(LineAsText(line, columns, quantity.decimals, quantity.header, calibration));
}

void TChartClipboard::Attach(TChartHost &host, TChartMenu &menu)
{
    QAction *entry = menu.AddEntry(TChartMenu::View, QStringLiteral("copyLine"), QCoreApplication::translate("TChartMenu", "Copy line"),
                                   QKeySequence::Copy);
    // The host is captured by reference and must outlive the entry.
    QObject::connect(entry, &QAction::triggered, entry, [&host] {
        Copy(host.Line().Drawn(), host.Columns(), host.Line().Quantity(), host.Calibration());
    });
}
