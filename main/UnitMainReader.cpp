// The main window's frame reader: its start, the stop request, the bounded
// wait that serves the hand-overs, its end when the camera went away, the
// copy of each frame into the views, and the exposure fit that each line
// steps on. UI thread.
#include "main/UnitMain.h"

#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/image/ImagePanel.h"

#include <QLocale>
#include <QTimer>

#include <chrono>

using namespace UnitCameraDefs;

namespace {

// How long ending a connection waits for the worker, in worker time-outs;
// after that it is left to end by itself.
constexpr uint32_t kWaitForWorkerTimeOuts = 2;

}  // namespace

void TfmMain::StartCCDThread()
{
    // A worker that ended by itself (its camera went away) is released
    // before it is replaced, so there is never more than one.
    TerminateCCDThread();
    WaitForCCDThread();
    CCDThreadReader = new TCCDThread([this](const uint16_t *counts, int n) { UpDateChart(counts, n); },
                                     [this] { CCDThreadEnded(); });
    ++FReaderStarts;
    CCDThreadReader->SetPriority(TThreadPriority::tpHighest);
    CCDThreadReader->FTimeOut = _1s;
    CCDThreadReader->Start();
}

void TfmMain::TerminateCCDThread()
{
    if (CCDThreadReader)
        CCDThreadReader->Terminate();
}

// Stop asks once more (harmless), waits, releases the worker with its
// buffer, and clears the pointer.
void TfmMain::WaitForCCDThread()
{
    if (CCDThreadReader)
        TWorkerThread::Stop(CCDThreadReader, std::chrono::milliseconds(kWaitForWorkerTimeOuts * uint64_t(CCDThreadReader->FTimeOut)));
}

void TfmMain::CCDThreadEnded()
{
    // Nothing runs without a camera; the status line says why, in the
    // driver's words for its wait's result.
    ShowRunState(STATE_STOPPED);
    to_statusbar(errorText(WAIT_DEVICE_GONE));
    // The reader can be waited for only once this hand-over has returned.
    // The driver counts the camera open until it is closed, so the button
    // still closes it.
    QTimer::singleShot(0, this, [this, ended = FReaderStarts] {
        if (ended == FReaderStarts)
            WaitForCCDThread();
    });
}

void TfmMain::UpDateChart(const uint16_t *counts, int n)
{
    ImagePanel1->AddLine(counts, n);
    Chart1->SetCounts(counts, n);
    if (FExposureFit.Running())
        ExposureFit_line(counts, n);
    // One shot: the camera stopped after this line.
    if (cb_mode->currentIndex() == MODE_ONE_SHOT)
        ShowRunState(STATE_STOPPED);
    emit lineTaken(counts, n);
}

// ---- fit exposure ------------------------------------------------------------

// From the exposure the camera has, which the field may not show if its
// text was edited and not sent.
void TfmMain::ExposureFit_start()
{
    if (!CCDThreadReader || ls_currentdeviceindex() < 0) {
        to_statusbar(QStringLiteral("FIT EXPOSURE: NO CAMERA OPEN"));
        return;
    }
    uint32_t dwValue = exposureFromText(ed_exptime->text());
    if (ls_getinttime(&dwValue, DEVICE_ARG) == RET_OK)
        ed_exptime->setText(exposureText(dwValue));
    FExposureFit.Start(dwValue, Chart1->Averaging(), Chart1->Dark(), FClock.nsecsElapsed());
    to_statusbar(QStringLiteral("FIT EXPOSURE: ") + exposureText(dwValue) + QStringLiteral(" µs ..."));
}

void TfmMain::ExposureFit_line(const uint16_t *counts, int n)
{
    const TExposureFit::TStep step = FExposureFit.Line(counts, n, FClock.nsecsElapsed());
    if (step.what == TExposureFit::TStep::End) {
        ExposureFit_end(step.end, step.brightest);
    } else if (step.what == TExposureFit::TStep::Set) {
        // As the field's own button sends it, status line included.
        ed_exptime->setText(exposureText(step.exposure));
        const uint32_t dwErr = SendExposure();
        if (dwErr != RET_OK) {
            FExposureFit.Stop();
            to_statusbar(QStringLiteral("FIT EXPOSURE: SET INT TIME: ") + errorText(dwErr));
            return;
        }
        FExposureFit.Sent(FClock.nsecsElapsed());
    }
}

void TfmMain::ExposureFit_end(TExposureFit::TEnd end, double brightest)
{
    FExposureFit.Stop();
    const QLocale locale;
    const QString exposure = exposureText(FExposureFit.Exposure()) + QStringLiteral(" µs");
    const QString share = locale.toString(100 * brightest / MAX_COUNT, 'f', 0) + QStringLiteral(" %");
    QString text;
    switch (end) {
    case TExposureFit::TEnd::Fits:
        text = QStringLiteral("%1, brightest pixel at %2 of full scale").arg(exposure, share);
        break;
    case TExposureFit::TEnd::AtLongest:
        text = QStringLiteral("too dim at the longest exposure, %1 (brightest pixel at %2)").arg(exposure, share);
        break;
    case TExposureFit::TEnd::AtShortest:
        text = QStringLiteral("too bright at the shortest exposure, %1 (brightest pixel at %2)").arg(exposure, share);
        break;
    case TExposureFit::TEnd::SaturatedAtShortest:
        text = QStringLiteral("saturated at the shortest exposure, %1").arg(exposure);
        break;
    case TExposureFit::TEnd::TooManySteps:
        text = QStringLiteral("no fit in %1 steps, %2 (brightest pixel at %3)")
                   .arg(QString::number(TExposureFit::MAX_STEPS), exposure, share);
        break;
    case TExposureFit::TEnd::Stopped:
        text = QStringLiteral("stopped at %1").arg(exposure);
        break;
    }
    to_statusbar(QStringLiteral("FIT EXPOSURE: ") + text);
}
