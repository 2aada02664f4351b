// Ctrl+C on the chart: the line on screen as text, ready to paste into a
// spreadsheet. UI thread.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class TChartClipboard
{
public:
    // A "Pixel<TAB>Counts" header row, then one "pixel<TAB>count" row per
    // pixel, each ended by a newline.
    static QString LineAsText(const std::vector<uint16_t> &counts);
    // Puts that text on the system clipboard.
    static void Copy(const std::vector<uint16_t> &counts);
};
