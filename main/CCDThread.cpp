#include "main/CCDThread.h"

#include "camera/UnitCameraDefs.h"

#include <algorithm>

using namespace UnitCameraDefs;

TCCDThread *CCDThreadReader = nullptr;

TIdleBackOff::Clock::duration TIdleBackOff::After(Clock::duration waited)
{
    if (waited >= LONGEST) {
        FPause = {};
        return {};
    }
    const Clock::duration rest = waited < FPause ? FPause - waited : Clock::duration{};
    FPause = std::clamp<Clock::duration>(2 * FPause, FIRST, LONGEST);
    return rest;
}

void TCCDThread::Execute()
{
    FActive.store(true);
    TIdleBackOff backOff;
    bool gone = false;
    while (!Terminated()) {
        if (ls_getpipe(FwCCDBuf.data(), sizeof(FwCCDBuf), &FCCDRead) == RET_OK) {
            backOff.Reset();
            Synchronize(&TCCDThread::HandOverLine);
            continue;
        }
        const auto began = TIdleBackOff::Clock::now();
        if (ls_waitforpipe(FTimeOut) == WAIT_DEVICE_GONE) {
            gone = true;
            break;
        }
        const auto rest = backOff.After(TIdleBackOff::Clock::now() - began);
        if (rest > TIdleBackOff::Clock::duration{})
            SleepUnlessTerminated(rest);
    }
    FActive.store(false);
    // A close asks to stop before it wakes the wait: only a camera that went
    // away by itself is news to the window.
    if (gone && !Terminated())
        Synchronize(&TCCDThread::HandOverEnd);
}

void TCCDThread::HandOverLine()
{
    // Never past the buffer, whatever byte count the driver reports.
    const size_t n = std::min<size_t>(FCCDRead / sizeof(uint16_t), FwCCDBuf.size());
    if (FTakeLine)
        FTakeLine(FwCCDBuf.data(), static_cast<int>(n));
}

void TCCDThread::HandOverEnd()
{
    if (FEnded)
        FEnded();
}
