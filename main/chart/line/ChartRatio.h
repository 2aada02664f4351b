// The line as a ratio to a reference: Take reference (R) takes the line as
// it comes now, before any subtraction (the mean while averaging), in
// counts; Show as ▸ Counts (C), Flat field (Shift+F), Transmittance (T),
// Absorbance (A) picks what the line drawn is, the three ratios only while
// a reference is held. The dark, while subtracted, is taken off both the
// line and the reference, also when it was taken after the reference. A
// reference belongs to the camera it was taken with: it goes when the
// camera closes, and with a line of another length. The corner says what
// is shown and how many pixels lack a value. The ratio itself is
// TReferenceRatio's, a stage of the line's way. UI thread.
#pragma once

#include "main/chart/ChartTool.h"
#include "main/data/line/ReferenceRatio.h"
#include "main/view/pace/FiguresPace.h"

#include <QCoreApplication>

#include <array>

class QAction;

class TChartRatio : public TChartTool
{
    Q_DECLARE_TR_FUNCTIONS(TChartRatio)

public:
    void Attach(TChartHost &host, TChartMenu &menu) override;
    void Prepare(TChartHost &host, const TLineMade &made) override;
    void CornerLines(const TChartHost &host, TCornerLines &lines) const override;
    void Restart(TChartHost &host) override;

    // What the corner says of the quantity `kind` with `gaps` pixels
    // lacking a value: empty for counts and no gap.
    static QString Text(TQuantityKind kind, int gaps);

private:
    void Take(TChartHost &host);
    void SetKind(TChartHost &host, TQuantityKind kind);
    void Changed(TChartHost &host);
    void Sync();

    TReferenceRatio FRatio;
    TFiguresPace FPace;  // shown while a ratio is
    int FGaps = 0;       // pixels without value, as last counted
    std::array<QAction *, 4> FKinds{};  // exclusive, checkable; in TQuantityKind's order
};
