// The frame reader: a worker that reads lines from the driver and hands
// each one synchronously to the UI thread, which takes it before the next
// read. What the UI thread does with a line is the window's, given at
// construction; the reader knows nothing of the window.
#pragma once

#include "camera/CameraCodes.h"
#include "main/WorkerThread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

// A driver wait that fails without waiting would make the frame reader spin.
// Such a pass is stretched to the current pause, which doubles from the
// first to the longest, and a frame or a wait that did wait ends the pausing:
// a failing driver then costs about ten passes a second, and a lone quick
// return (a frame came while the wait began) costs nothing. Worker thread.
class TIdleBackOff
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration FIRST = std::chrono::milliseconds(1);
    static constexpr Clock::duration LONGEST = std::chrono::milliseconds(100);

    // A frame came: no pause.
    void Reset() { FPause = {}; }
    // A wait returned after `waited` without a frame: how much longer to
    // sleep before the next read (zero when the wait did wait).
    Clock::duration After(Clock::duration waited);

private:
    Clock::duration FPause{};
};

class TCCDThread : public TWorkerThread
{
public:
    // UI thread, while the worker waits: `counts[0..n-1]` are valid only
    // during the call.
    using TLineTaker = std::function<void(const uint16_t *counts, int n)>;
    // UI thread, while the worker waits, as its last act: the driver's wait
    // said the camera is gone (WAIT_DEVICE_GONE) and no stop was asked for,
    // so the reader ended by itself. The worker can be waited for only
    // after this returns.
    using TEndTaker = std::function<void()>;

    explicit TCCDThread(TLineTaker takeLine, TEndTaker ended = {})
        : FTakeLine(std::move(takeLine)), FEnded(std::move(ended))
    {
    }
    ~TCCDThread() override { StopAndWait(); }

    std::atomic<bool> FActive{false};  //!< true while Execute() loops; written by the worker, read by the UI thread
    uint32_t FTimeOut = 0;             //!< ms for the driver's wait; set before Start()

protected:
    void Execute() override;

private:
    void HandOverLine();  // UI thread, while the worker waits
    void HandOverEnd();   // the same

    TLineTaker FTakeLine;
    TEndTaker FEnded;
    // Frame buffer: written by the driver on the worker thread, read by the
    // UI thread only inside the hand-over, while the worker waits; so it
    // needs no lock. The driver is told its size, which is one frame.
    std::array<uint16_t, UnitCameraDefs::NUMBER_OF_PIXELS> FwCCDBuf{};
    static_assert(sizeof(FwCCDBuf) == UnitCameraDefs::PACKET_LENGTH, "one frame read fills the buffer exactly");
    uint32_t FCCDRead = 0;  //!< bytes of the last frame; same hand-over rule
};

// The one current worker, or none; UI thread only.
extern TCCDThread *CCDThreadReader;
