// The main window's frame reader: its start, the stop request, the bounded
// wait that serves the hand-overs, its end when the camera went away, and
// the copy of each frame into the views. UI thread.
#include "main/UnitMain.h"

#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/image/ImagePanel.h"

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
