// Find peaks (P): the peaks of the line drawn within the pixels on show,
// marked on the plot and labelled with their centre, the strongest first,
// at most MAX_PEAKS; the corner says how many. Copy peaks puts their table
// on the clipboard.
//
// A peak is a local maximum whose height above its local base (the higher
// of the lowest points on either side before the line rises above the top
// again, or the range ends) exceeds the line's noise times the margin of the
// sensitivity step. The noise is read from the line itself: the median of
// the absolute steps between neighbours, over the range and around the
// peak, the larger of the two, so that the shot noise on a bright peak's
// top makes no peaks of its own.
//
// The centre is the vertex of the parabola through the logarithms of the
// top pixel and its two neighbours above the base: exact on a sampled
// Gaussian at any fractional position, where the plain parabola errs by up
// to a tenth of a pixel. The same parabola gives the height, and the FWHM
// is interpolated linearly where the line crosses half of it on each side.
// A top at the largest count is flagged: its centre and width are not to be
// trusted. Found at once for a new view or setting and anew at each tick
// while lines come. UI thread.
#pragma once

#include "main/chart/ChartTool.h"
#include "main/chart/tools/FiguresPace.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QAction;

struct TPeak {
    double centre = 0;  // pixel, sub-pixel
    double fwhm = 0;    // pixels; 0 where neither side falls to half height within the range
    double height = 0;  // counts above the base
    double area = 0;    // counts x pixels above the base, within 1.5 FWHM of the centre
    double base = 0;    // counts
    bool saturated = false;
};

class TChartPeaks : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartPeaks)

public:
    static constexpr int MAX_PEAKS = 20;
    // The sensitivity steps: the margin over the noise, least sensitive first.
    static constexpr std::array<double, 4> MARGINS{24, 14, 9, 6};
    static constexpr int DEFAULT_STEP = 1;

    void Attach(TChartHost &host, TChartMenu &menu) override;
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void ViewChanged(TChartHost &host) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;
    void Paint(TChartHost &host, QPainter &p, const TChartView &view) override;
    void Forget() override { FLabels.clear(); }
    void Restart(TChartHost &host) override;

    // The peaks of `line` among pixels ceil(xMin)..floor(xMax), strongest
    // first, at most MAX_PEAKS; `raw` (the camera's line, may be empty)
    // tells which tops are saturated. `margin` is one of MARGINS.
    static std::vector<TPeak> Find(const std::vector<double> &line, const std::vector<uint16_t> &raw, double xMin,
                                   double xMax, double margin);
    // "Pixel<TAB>FWHM<TAB>Height<TAB>Area", then a row a peak, in the C
    // locale: centre and FWHM to two decimals, height and area to one.
    static QString Table(const std::vector<TPeak> &peaks);
    // "1 peak", "N peaks", "no peaks".
    static QString Text(int peaks);
    // The label's text for a peak.
    static QString Label(const TPeak &peak);
    // Boxes of `sizes` over `anchors` (the tops on screen), placed in that
    // order: above the anchor, else higher, else below it, inside `plot` and
    // clear of `avoid` and of the boxes placed before. An empty box: no room.
    static std::vector<QRect> PlaceLabels(const std::vector<QSize> &sizes, const std::vector<QPointF> &anchors,
                                          const QRect &plot, const std::vector<QRect> &avoid);

private:
    void SetShown(TChartHost &host, bool on);
    void SetStep(TChartHost &host, int step);
    // The centres on show, for the host's PeaksOnShow.
    void Publish(TChartHost &host) const;

    QAction *FEntry = nullptr;  // checkable
    std::array<QAction *, MARGINS.size()> FSteps{};
    TFiguresPace FPace;
    int FStep = DEFAULT_STEP;
    std::vector<TPeak> FPeaks;
    std::vector<QPixmap> FLabels;  // one a peak, drawn at the first paint after they were found
};
