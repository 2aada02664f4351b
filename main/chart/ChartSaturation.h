// Saturated pixels, those at the largest count: how many the line on screen
// has, and red bars on them along the top count. UI thread.
#pragma once

#include "ChartStyle.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

class TChartSaturation
{
    Q_DECLARE_TR_FUNCTIONS(TChartSaturation)

public:
    // Counts the saturated pixels of the line about to be drawn.
    void Count(const std::vector<uint16_t> &counts);
    int Pixels() const { return FPixels; }

    // "1 pixel saturated", "N pixels saturated"; empty for none.
    static QString Text(int pixels);

    // Bars over the runs of saturated pixels among xMin..xMax.
    void Paint(QPainter &p, const std::vector<uint16_t> &counts, double xMin, double xMax,
               const TChartMapping &map) const;

private:
    int FPixels = 0;
};
