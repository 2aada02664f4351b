/*
 * Adds a menu entry that opens one calibration window and passes what it applies or removes to the
 * host. Open creates the window, connects it and fills it; Prepare renews its peaks while it is
 * visible. The corner's line is built from the calibration the host holds, not from the window's
 * controls.
 */
#include "main/calibration/ChartCalibration.h"

#include "main/calibration/UnitCalibration.h"
#include "main/chart/ChartMenu.h"
#include "main/data/figures/NumberText.h"

#include <QAction>
#include <QMenu>

void TChartCalibration::Attach(TChartHost &host, TChartMenu &menu)
{
    // A group of its own: a window, not a setting of the view.
    QAction *entry = menu.AddEntry(menu.AddSection(), QStringLiteral("calibratePixelAxis"),
                                   tr("Calibrate pixel axis..."), QKeySequence());
    QWidget *owner = menu.Menu()->parentWidget();
    // The host is captured by reference, so it must live as long as the entry can be triggered.
    QObject::connect(entry, &QAction::triggered, entry, [this, &host, owner] { Open(host, owner); });
}

void TChartCalibration::Open(TChartHost &host, QWidget *owner)
{
    // The QPointer becomes null when the owner deletes the window, so a later Open makes and
    // connects a new one.
    if (!FWindow) {
        // The chart's child: it goes with the chart, and never outlives the host.
        FWindow = new TfmCalibration(owner);
        FWindow->setObjectName(QStringLiteral("fmCalibration"));
        QObject::connect(FWindow, &TfmCalibration::applyRequested, FWindow,
                         [&host](const TPixelCalibration &calibration) { host.SetCalibration(calibration); });
        QObject::connect(FWindow, &TfmCalibration::removeRequested, FWindow,
                         [&host] { host.SetCalibration(TPixelCalibration()); });
    }
    // A window already visible keeps what the user is typing; filling it again would overwrite
    // points not yet applied.
    if (!FWindow->isVisible())
        FWindow->ShowCalibration(host.Calibration());
    FWindow->SetPeaks(host.PeaksOnShow());
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

// After Find peaks', whose list comes first: the peaks as they are on show.
void TChartCalibration::Prepare(TChartHost &host, const TLineMade &)
{
    if (FWindow && FWindow->isVisible())
        FWindow->SetPeaks(host.PeaksOnShow());
}

QString TChartCalibration::CornerText(const TPixelCalibration &calibration)
{
    if (!calibration.Valid())
        return {};
    const QString fit = TPixelCalibration::OrderName(calibration.Order());
    const std::optional<double> rms = calibration.Rms();
    if (!rms)
        return tr("%1: %2, from coefficients").arg(calibration.Title(), fit);
    // An empty unit would leave a space at the end, which trimmed() removes.
    return tr("%1: %2, RMS %3 %4")
        .arg(calibration.Title(), fit, NumberText::Screen(*rms, calibration.ValueDecimals() + 1), calibration.Unit())
        .trimmed();
}

void TChartCalibration::CornerLines(const TChartHost &host, TCornerLines &lines) const
{
    if (const QString text = CornerText(host.Calibration()); !text.isEmpty())
        lines.append({text});
}
