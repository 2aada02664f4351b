// Calibrate pixel axis...: the chart's menu entry that opens the window
// "Pixel axis calibration" (not modal), keeps its Add found peaks in step
// with the peaks on show, and puts what it applies in force through the
// host; the corner says which calibration is in force (its title, fit and
// RMS residual). UI thread.
#pragma once

#include "main/chart/ChartTool.h"

#include <QCoreApplication>
#include <QPointer>

class TfmCalibration;
class QWidget;

class TChartCalibration : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartCalibration)

public:
    void Attach(TChartHost &host, TChartMenu &menu) override;
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;

    // The corner's line for `calibration`; empty when it is not Valid().
    static QString CornerText(const TPixelCalibration &calibration);

private:
    void Open(TChartHost &host, QWidget *owner);

    QPointer<TfmCalibration> FWindow;  // made at the first Open, the chart's
};
