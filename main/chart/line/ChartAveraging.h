// Averaging: the running mean of the last N lines drawn in place of each
// line, N picked in the menu (Ctrl+1 for the first choice, and on); "mean of N lines" in the
// corner while N > 1. The mean itself is the line's way's. UI thread.
#pragma once

#include "main/chart/ChartTool.h"
#include "main/data/line/LineAverage.h"

#include <QCoreApplication>

#include <array>

class QAction;

class TChartAveraging : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartAveraging)

public:
    void Attach(TChartHost &host, TChartMenu &menu) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;

    // "mean of N lines" in the user's locale; empty for 1.
    static QString Text(int lines);

private:
    void Set(TChartHost &host, int lines);

    std::array<QAction *, TLineAverage::CHOICES.size()> FEntries{};  // exclusive, checkable
};
