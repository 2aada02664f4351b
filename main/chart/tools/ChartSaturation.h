// Saturated pixels, those at the largest count: how many the newest raw
// line has, and red bars on them along the top count. UI thread.
#pragma once

#include "main/chart/ChartTool.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

class TChartSaturation : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartSaturation)

public:
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;
    void Paint(TChartHost &host, QPainter &p, const TChartView &view) override;
    // The camera closed: its last line's saturation is no longer news.
    void Restart(TChartHost &) override { FPixels = 0; }

    // Counts the saturated pixels of the line about to be drawn.
    void Count(const std::vector<uint16_t> &counts);
    int Pixels() const { return FPixels; }

    // "1 pixel saturated", "N pixels saturated"; empty for none.
    static QString Text(int pixels);

    // Bars over the runs of saturated pixels among xMin..xMax.
    void PaintBars(QPainter &p, const std::vector<uint16_t> &counts, double xMin, double xMax,
               const TChartMapping &map) const;

private:
    int FPixels = 0;
};
