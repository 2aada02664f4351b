// Copy line (Ctrl+C on the chart): the line drawn as text, ready to paste into a
// spreadsheet, with the other tools' columns on show beside it. UI thread.
#pragma once

#include "main/chart/ChartTool.h"

#include <QString>

#include <vector>

class TChartClipboard : public TChartTool
{
public:
    void Attach(TChartHost &host, TChartMenu &menu) override;

    // A "Pixel<TAB>`header`" header row (each of `columns`' headers after a
    // tab), then one "pixel<TAB>value" row per pixel (each column's value
    // after a tab, an empty cell past a column's end or where a pixel has
    // no value), each ended by a newline. Values in the C locale, so that
    // any spreadsheet reads them, every one with `decimals` (the line's:
    // the columns are made from it). With a calibration, its column comes
    // after the pixel's, titled as its axis ("Wavelength (nm)"), the value
    // at each pixel to COPY_DECIMALS.
    static QString LineAsText(const std::vector<double> &line, const TLineColumns &columns, int decimals,
                              const QString &header = QStringLiteral("Counts"),
                              const TPixelCalibration &calibration = {});
    // Puts that text on the system clipboard: the line drawn in its
    // `quantity`, its header and decimals.
    static void Copy(const std::vector<double> &line, const TLineColumns &columns, const TLineQuantity &quantity,
                     const TPixelCalibration &calibration);
};
