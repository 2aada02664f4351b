// A scriptable stand-in for the camera driver library, loaded by the program
// through the same run-time binding as the real one. Tests set each
// operation's result and the values it reports, queue frames, choose how the
// pipe wait behaves, and read back every call with its arguments and thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define FAKE_API __declspec(dllexport)
#else
#define FAKE_API __attribute__((visibility("default")))
#endif

struct FakeCall {
    std::string op;
    std::vector<int64_t> args;
    std::string text;  // the text argument of ls_initialize
    std::thread::id thread;
};

struct FakeFrame {
    uint32_t bytes = 4096;          // the byte count reported
    std::vector<uint16_t> pixels;   // copied into the caller's buffer (at most its capacity)
};

enum class FakeWait {
    Block,         // until a frame is queued, the device closes (then 6) or the time-out
    GoneAtOnce,    // 6 at once
    TimeoutAtOnce, // a code other than 6 at once, forever: the caller loops
    IgnoreClose,   // like Block, but a close does not wake it: only a frame or the time-out
    LateClose,     // like Block, but it returns kLateCloseMs after the close that woke it
    Never,         // ignores frames, the close and the time-out: returns only once the mode changes
    FrameEachWait, // 0 at once with a new frame queued (pixel i = i): a line ready just after the reader asked
};

// What a test scripts and what the fake records; reset() starts it anew.
struct FakeState {
    std::map<std::string, std::pair<uint32_t, int>> results;
    std::map<std::string, uint32_t> values;
    std::vector<FakeCall> log;
    std::deque<FakeFrame> frames;
    FakeWait wait = FakeWait::Block;
    bool nullTexts = false;
    bool hold = false;
    bool endless = false;
    int32_t devices = 2;
    int32_t current = -1;
    uint32_t initResult = 1;
    uint16_t sensorType = 3, sensorPixels = 2048, mcu1 = 0x0105;
    std::map<uint16_t, std::string> sensorNames;
    std::map<std::string, std::vector<char>> scriptedTexts;  // by operation, as returned
    uint64_t closeCount = 0;
    int waitTimeouts = 0;  // ls_waitforpipe calls that ran out of time
};

class FAKE_API FakeDriver : public FakeState
{
public:
    static constexpr uint32_t NO_FRAME = 7;   // ls_getpipe with an empty queue
    static constexpr uint32_t TIMEOUT = 8;    // ls_waitforpipe ran out of time
    static constexpr uint32_t NOT_OPEN = 9;
    // A driver slow to let its wait go: far longer than a close could wait
    // by mistake, far shorter than the bound the close gives its worker.
    static constexpr int kLateCloseMs = 100;

    void reset();

    // Results: every operation returns 0 unless set here (ls_getpipe's default
    // depends on the frame queue). `times` < 0: for good; otherwise for the
    // next `times` calls, then back to the default.
    void setResult(const std::string &op, uint32_t code, int times = -1);

    // Devices and what they report.
    void setDevices(int32_t count);                 // names "Cam<i>" / "SN<i>"
    void setNullTexts(bool on);                     // every text operation returns null
    void setCurrentIndex(int32_t index);            // what ls_currentdeviceindex reports
    void setInitResult(uint32_t value);
    void setValue(const std::string &getter, uint32_t value);  // e.g. "ls_getadcpga1"
    void setSensor(uint16_t type, uint16_t pixels);
    void setMcu1Version(uint16_t v);
    void setSensorName(uint16_t type, const std::string &name);  // instead of "Sensor<type>"
    // What a text operation ("ls_getproductname", "ls_getserialnumber",
    // "ls_getsensorname", "ls_geterrorstring") returns for every argument.
    // Unterminated: the bytes end the block, with no zero after them.
    void setText(const std::string &op, const std::string &text, bool unterminated = false);

    // The pipe.
    void queueFrame(FakeFrame frame);
    void setWait(FakeWait mode);
    // Makes ls_getpipe block until called again with false; holds the worker in the driver.
    void holdGetPipe(bool on);
    // ls_getpipe always has a full frame ready (pixel i = i), like a camera at full speed.
    void setEndlessFrames(bool on);

    // The record.
    std::vector<FakeCall> calls() const;
    std::vector<std::string> ops() const;   // names only, in order
    void clearCalls();
    int count(const std::string &op) const;
    // Waits up to `timeout` for `op` to have been called at least n times.
    bool waitForCount(const std::string &op, int n, std::chrono::milliseconds timeout) const;

    // Called by the exported entry points.
    uint32_t result(const std::string &op, uint32_t fallback = 0);
    void record(const std::string &op, std::vector<int64_t> args, std::string text = {});
    const char *text(const std::string &op, const std::string &s);  // s unless scripted for op
    const char *errorString(uint32_t code);

    mutable std::mutex mutex;  //!< guards the state and texts; taken by every entry point
    mutable std::condition_variable changed;
    std::map<std::string, std::string> texts;  // keeps returned texts alive, also across reset()
};

FAKE_API FakeDriver &fakeDriver();
