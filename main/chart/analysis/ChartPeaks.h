// Find peaks (P): the peaks of the line drawn within the pixels on show
// (PeakFinder), marked on the line where it is drawn and labelled with
// their centre (its calibrated value while the pixel axis is calibrated),
// the strongest first; the corner says how many. Copy peaks
// puts their table on the clipboard. Found at once for a new view or
// setting and anew at each tick while lines come. UI thread.
#pragma once

#include "main/chart/ChartTool.h"
#include "main/view/pace/FiguresPace.h"
#include "main/data/figures/PeakFinder.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QString>

#include <array>
#include <vector>

class QAction;

class TChartPeaks : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartPeaks)

public:
    void Attach(TChartHost &host, TChartMenu &menu) override;
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void ViewChanged(TChartHost &host) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;
    void Paint(TChartHost &host, QPainter &p, const TChartView &view) override;
    void Forget() override { FLabels.clear(); }
    void Restart(TChartHost &host) override;

    // "Pixel<TAB>FWHM<TAB>Height<TAB>Area", then a row a peak, in the C
    // locale: centre and FWHM to two decimals, height and area (in the
    // line's quantity) to `decimals`: one for counts, a ratio's own. With a
    // calibration, two columns after the pixel: "Wavelength (nm)<TAB>FWHM
    // (nm)", the calibrated value at the sub-pixel centre and the width in
    // the unit (the FWHM times the size of the slope there), to three.
    static QString Table(const std::vector<TPeak> &peaks, const TPixelCalibration &calibration = {},
                         int decimals = 1);
    // "1 peak", "N peaks", "no peaks".
    static QString Text(int peaks);
    // The label's text for a peak: its centre, or its calibrated value to
    // the calibration's ValueDecimals().
    static QString Label(const TPeak &peak, const TPixelCalibration &calibration = {});

private:
    void SetShown(TChartHost &host, bool on);
    void SetStep(TChartHost &host, int step);
    // The centres on show, for the host's PeaksOnShow.
    void Publish(TChartHost &host) const;

    QAction *FEntry = nullptr;  // checkable
    std::array<QAction *, PeakFinder::MARGINS.size()> FSteps{};
    TFiguresPace FPace;
    int FStep = PeakFinder::DEFAULT_STEP;
    std::vector<TPeak> FPeaks;
    int FDecimals = 1;  // of the heights and areas found, in the line's quantity
    std::vector<QPixmap> FLabels;  // one a peak, drawn at the first paint after they were found
};
