/*
 * Plays the camera driver: exports the ls_ entry points and answers them from state that a test
 * scripts through FakeDriver's methods. An entry point takes the mutex, records its call and then
 * answers from the scripted results, values, texts or frames. Both sides share the one object
 * behind fakeDriver(), and record(), result(), text() and errorString() rely on the mutex being
 * held already. Blocked calls sleep on changed, so whatever alters a condition they wait for must
 * notify it. The ls_set calls only record their arguments: a later ls_get call does not read them
 * back.
 */
#include "FakeDriver.h"

#include "kelvo32_abi.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

FakeDriver &fakeDriver()
{
    // Built on first use, so that code run during static initialisation, as in Autopilot.cpp, can
    // already script it.
    static FakeDriver driver;
    return driver;
}

void FakeDriver::reset()
{
    std::lock_guard lock(mutex);
    // Replaces the FakeState part only; the mutex held here is not in it. The notice after it
    // makes blocked calls look at the fresh state.
    static_cast<FakeState &>(*this) = FakeState{};
    changed.notify_all();
}

// A positive times wears off: with times 2, two calls get the code and the third gets its
// fallback. Zero or a negative number keeps the code until it is replaced. A second call for the
// same op replaces the first, it does not queue behind it.
void FakeDriver::setResult(const std::string &op, uint32_t code, int times)
{
    std::lock_guard lock(mutex);
    results[op] = {code, times};
}

void FakeDriver::setDevices(int32_t count) { std::lock_guard lock(mutex); devices = count; }
void FakeDriver::setNullTexts(bool on) { std::lock_guard lock(mutex); nullTexts = on; }
// Notifies because ls_waitforpipe may be waiting for the index to fall below 0, its sign that no
// device is open.
void FakeDriver::setCurrentIndex(int32_t index) { std::lock_guard lock(mutex); current = index; changed.notify_all(); }
void FakeDriver::setInitResult(uint32_t value) { std::lock_guard lock(mutex); initResult = value; }
void FakeDriver::setValue(const std::string &getter, uint32_t value) { std::lock_guard lock(mutex); values[getter] = value; }
void FakeDriver::setSensor(uint16_t type, uint16_t pixels) { std::lock_guard lock(mutex); sensorType = type; sensorPixels = pixels; }
void FakeDriver::setMcu1Version(uint16_t v) { std::lock_guard lock(mutex); mcu1 = v; }
void FakeDriver::setSensorName(uint16_t type, const std::string &name) { std::lock_guard lock(mutex); sensorNames[type] = name; }

void FakeDriver::setText(const std::string &op, const std::string &text, bool unterminated)
{
    std::lock_guard lock(mutex);
    std::vector<char> bytes(text.begin(), text.end());
    // Without the closing zero, a reader that searches for one runs on past the stored bytes.
    if (!unterminated)
        bytes.push_back('\0');
    scriptedTexts[op] = std::move(bytes);
}

void FakeDriver::queueFrame(FakeFrame frame)
{
    std::lock_guard lock(mutex);
    frames.push_back(std::move(frame));
    changed.notify_all();
}

void FakeDriver::setWait(FakeWait mode) { std::lock_guard lock(mutex); wait = mode; changed.notify_all(); }
void FakeDriver::holdGetPipe(bool on) { std::lock_guard lock(mutex); hold = on; changed.notify_all(); }
// Acts in ls_getpipe, which then makes a frame whenever the queue is empty. ls_waitforpipe does
// not look at this flag.
void FakeDriver::setEndlessFrames(bool on) { std::lock_guard lock(mutex); endless = on; changed.notify_all(); }

std::vector<FakeCall> FakeDriver::calls() const { std::lock_guard lock(mutex); return log; }

std::vector<std::string> FakeDriver::ops() const
{
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const FakeCall &c : log)
        names.push_back(c.op);
    return names;
}

void FakeDriver::clearCalls() { std::lock_guard lock(mutex); log.clear(); }

int FakeDriver::count(const std::string &op) const
{
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const FakeCall &c) { return c.op == op; }));
}

// Counts calls already in the log too, so it returns at once when n were made earlier. The
// predicate does its own counting because count() would take the mutex a second time. Returns
// false if the time runs out first.
bool FakeDriver::waitForCount(const std::string &op, int n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
        return std::count_if(log.begin(), log.end(), [&](const FakeCall &c) { return c.op == op; }) >= n;
    });
}

// Callers hold the mutex.
uint32_t FakeDriver::result(const std::string &op, uint32_t fallback)
{
    auto it = results.find(op);
    if (it == results.end())
        return fallback;
    // Copied first, since the erase below ends the iterator's life.
    const uint32_t code = it->second.first;
    if (it->second.second > 0 && --it->second.second == 0)
        results.erase(it);
    return code;
}

void FakeDriver::record(const std::string &op, std::vector<int64_t> args, std::string text)
{
    // A worker streaming endless frames must not grow the record without bound.
    constexpr size_t kMaxRecorded = 1000000;
    // Once the log is full, further calls still notify but no longer raise count(), until
    // clearCalls() empties it.
    if (log.size() < kMaxRecorded)
        log.push_back({op, std::move(args), std::move(text), std::this_thread::get_id()});
    changed.notify_all();
}

// The order decides: null texts win over a text scripted for the op, and that wins over the
// generated s.
const char *FakeDriver::text(const std::string &op, const std::string &s)
{
    if (nullTexts)
        return nullptr;
    const auto scripted = scriptedTexts.find(op);
    if (scripted != scriptedTexts.end())
        return scripted->second.data();
    // The text is kept so that the pointer outlives this call; equal texts share one entry.
    auto [it, inserted] = texts.emplace(s, s);
    return it->second.c_str();
}

const char *FakeDriver::errorString(uint32_t code)
{
    // Code 5 gives "fake error 5". A text scripted for ls_geterrorstring replaces the answer for
    // every code, 0 included.
    return text("ls_geterrorstring", code == 0 ? std::string("OK") : "fake error " + std::to_string(code));
}

// ---- the entry points ----------------------------------------------------------

namespace {

FakeDriver &d() { return fakeDriver(); }

uint32_t getValue(const char *op, uint32_t fallback)
{
    auto it = d().values.find(op);
    return it == d().values.end() ? fallback : it->second;
}

// The value is looked up under the entry point's own name, as given to setValue(), and cut to T:
// 300 read through a uint8_t arrives as 44. On a failure code the caller's variable is left
// untouched. The argument is recorded only when withArg is set.
template <class T>
uint32_t getter(const char *op, T *out, uint8_t arg, bool withArg, uint32_t fallback)
{
    std::lock_guard lock(d().mutex);
    d().record(op, withArg ? std::vector<int64_t>{arg} : std::vector<int64_t>{});
    const uint32_t code = d().result(op);
    if (code == 0 && out)
        *out = static_cast<T>(getValue(op, fallback));
    return code;
}

// A full frame, pixel i = i.
FakeFrame rampFrame()
{
    static const std::vector<uint16_t> ramp = [] {
        std::vector<uint16_t> r(2048);
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = static_cast<uint16_t>(i);
        return r;
    }();
    // 2048 pixels of 2 bytes make the 4096 bytes reported; each frame gets its own copy of the
    // ramp.
    return {4096, ramp};
}

uint32_t setter(const char *op, std::vector<int64_t> args)
{
    std::lock_guard lock(d().mutex);
    d().record(op, std::move(args));
    return d().result(op);
}

}  // namespace

#define FAKE_EXPORT extern "C" KELVO_EXPORT
// Applied to each name in the entry point list below, this stops the build when a function's type
// differs from its _t type, or when the function is not defined above.
#define FAKE_CHECK(result, name, params, args) static_assert(std::is_same_v<decltype(&name), name##_t>);

FAKE_EXPORT uint32_t KELVO_CALL ls_initialize(uint32_t a, uint32_t b, uint32_t c, int32_t e, const char *id)
{
    std::lock_guard lock(d().mutex);
    d().record("ls_initialize", {a, b, c, e}, id ? id : "");
    // Set by setInitResult(); a code from setResult() under this name is not consulted.
    return d().initResult;
}

FAKE_EXPORT int32_t KELVO_CALL ls_enumdevices()
{
    std::lock_guard lock(d().mutex);
    d().record("ls_enumdevices", {});
    return d().devices;
}

FAKE_EXPORT const char *KELVO_CALL ls_getproductname(int32_t i)
{
    std::lock_guard lock(d().mutex);
    d().record("ls_getproductname", {i});
    return d().text("ls_getproductname", "Cam" + std::to_string(i));
}

FAKE_EXPORT const char *KELVO_CALL ls_getserialnumber(int32_t i)
{
    std::lock_guard lock(d().mutex);
    d().record("ls_getserialnumber", {i});
    return d().text("ls_getserialnumber", "SN" + std::to_string(i));
}

FAKE_EXPORT int32_t KELVO_CALL ls_currentdeviceindex()
{
    std::lock_guard lock(d().mutex);
    d().record("ls_currentdeviceindex", {});
    return d().current;
}

FAKE_EXPORT uint32_t KELVO_CALL ls_opendevicebyindex(int32_t i)
{
    std::lock_guard lock(d().mutex);
    d().record("ls_opendevicebyindex", {i});
    const uint32_t code = d().result("ls_opendevicebyindex");
    // A refused open leaves the current index as it was.
    if (code == 0)
        d().current = i;
    d().changed.notify_all();
    return code;
}

FAKE_EXPORT uint32_t KELVO_CALL ls_closedevice()
{
    std::lock_guard lock(d().mutex);
    d().record("ls_closedevice", {});
    // The device counts as closed even when the scripted result returned below is a failure.
    d().current = -1;
    ++d().closeCount;
    d().changed.notify_all();
    return d().result("ls_closedevice");
}

FAKE_EXPORT uint32_t KELVO_CALL ls_getpipe(void *buffer, uint32_t capacity, uint32_t *bytes)
{
    std::unique_lock lock(d().mutex);
    // Recorded before the hold, so a test can use waitForCount() to learn that a reader has
    // arrived and is being held.
    d().record("ls_getpipe", {capacity});
    d().changed.wait(lock, [] { return !d().hold; });
    if (d().endless && d().frames.empty())
        d().frames.push_back(rampFrame());
    // With no frame queued, a scripted code takes the place of NO_FRAME.
    if (d().frames.empty())
        return d().result("ls_getpipe", FakeDriver::NO_FRAME);
    FakeFrame frame = std::move(d().frames.front());
    // The frame leaves the queue before the result is known, so a scripted failure uses it up.
    d().frames.pop_front();
    const uint32_t code = d().result("ls_getpipe");
    if (code != 0)
        return code;
    const size_t n = std::min<size_t>(frame.pixels.size() * 2, capacity);
    if (buffer && n)
        std::memcpy(buffer, frame.pixels.data(), n);
    // Reports the frame's own byte figure, not the amount copied: a 4096-byte frame read with
    // capacity 1000 copies 1000 bytes and still reports 4096.
    if (bytes)
        *bytes = frame.bytes;
    return 0;
}

FAKE_EXPORT uint32_t KELVO_CALL ls_waitforpipe(uint32_t ms)
{
    std::unique_lock lock(d().mutex);
    d().record("ls_waitforpipe", {ms});
    // UINT32_MAX marks "nothing scripted" here, because 0 is a valid scripted answer. A scripted
    // code is returned at once, whatever the wait mode.
    const uint32_t scripted = d().result("ls_waitforpipe", UINT32_MAX);
    if (scripted != UINT32_MAX)
        return scripted;
    switch (d().wait) {
    case FakeWait::GoneAtOnce:
        return KELVO_WAIT_DEVICE_GONE;
    case FakeWait::TimeoutAtOnce:
        return FakeDriver::TIMEOUT;
    case FakeWait::FrameEachWait:
        d().frames.push_back(rampFrame());
        return 0;
    case FakeWait::Never:
        // Ignores ms, new frames and a closed device; only a change of mode ends this wait.
        d().changed.wait(lock, [] { return d().wait != FakeWait::Never; });
        return FakeDriver::TIMEOUT;
    case FakeWait::Block:
    case FakeWait::IgnoreClose:
    case FakeWait::LateClose:
        break;
    }
    const bool wakeOnClose = d().wait != FakeWait::IgnoreClose;
    // Remembered so that a close is noticed even if the device is open again by the time this
    // thread wakes, when the current index alone would hide it.
    const uint64_t closes = d().closeCount;
    if (wakeOnClose && d().current < 0)
        return KELVO_WAIT_DEVICE_GONE;
    const bool woke = d().changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return !d().frames.empty() || (wakeOnClose && (d().current < 0 || d().closeCount != closes));
    });
    if (!woke) {
        ++d().waitTimeouts;
        return FakeDriver::TIMEOUT;
    }
    // A frame wins over a close: if both came during the wait, the caller is told of the frame.
    if (!d().frames.empty())
        return 0;
    if (d().wait == FakeWait::LateClose) {
        // Sleeping with the mutex held would block every other entry point and the test itself
        // during the delay.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(FakeDriver::kLateCloseMs));
    }
    return KELVO_WAIT_DEVICE_GONE;
}

FAKE_EXPORT uint32_t KELVO_CALL ls_setmode(uint8_t v, uint8_t a) { return setter("ls_setmode", {v, a}); }
FAKE_EXPORT uint32_t KELVO_CALL ls_getmode(uint8_t *v, uint8_t a) { return getter("ls_getmode", v, a, true, 2); }
FAKE_EXPORT uint32_t KELVO_CALL ls_setstate(uint8_t v, uint8_t a) { return setter("ls_setstate", {v, a}); }
FAKE_EXPORT uint32_t KELVO_CALL ls_getstate(uint8_t *v, uint8_t a) { return getter("ls_getstate", v, a, true, 0); }
FAKE_EXPORT uint32_t KELVO_CALL ls_setinttime(uint32_t v, uint8_t a) { return setter("ls_setinttime", {v, a}); }
FAKE_EXPORT uint32_t KELVO_CALL ls_getinttime(uint32_t *v, uint8_t a) { return getter("ls_getinttime", v, a, true, 10000); }
FAKE_EXPORT uint32_t KELVO_CALL ls_setadcconfig(uint16_t v) { return setter("ls_setadcconfig", {v}); }
FAKE_EXPORT uint32_t KELVO_CALL ls_getadcconfig(uint16_t *v) { return getter("ls_getadcconfig", v, 0, false, 0); }
FAKE_EXPORT uint32_t KELVO_CALL ls_setadcpga1(uint16_t v) { return setter("ls_setadcpga1", {v}); }
FAKE_EXPORT uint32_t KELVO_CALL ls_getadcpga1(uint16_t *v) { return getter("ls_getadcpga1", v, 0, false, 0); }
FAKE_EXPORT uint32_t KELVO_CALL ls_setadcoffset1(uint16_t v) { return setter("ls_setadcoffset1", {v}); }
FAKE_EXPORT uint32_t KELVO_CALL ls_getadcoffset1(uint16_t *v) { return getter("ls_getadcoffset1", v, 0, false, 0); }

FAKE_EXPORT uint32_t KELVO_CALL ls_getsensortype(uint16_t *type, uint16_t *pixels)
{
    std::lock_guard lock(d().mutex);
    d().record("ls_getsensortype", {});
    const uint32_t code = d().result("ls_getsensortype");
    if (code == 0) {
        if (type)
            *type = d().sensorType;
        if (pixels)
            *pixels = d().sensorPixels;
    }
    return code;
}

FAKE_EXPORT uint32_t KELVO_CALL ls_getmcu2sensortype(uint16_t *v, uint8_t a) { return getter("ls_getmcu2sensortype", v, a, true, 7); }

FAKE_EXPORT const char *KELVO_CALL ls_getsensorname(uint16_t type)
{
    std::lock_guard lock(d().mutex);
    d().record("ls_getsensorname", {type});
    const auto named = d().sensorNames.find(type);
    // A text scripted with setText() still wins over a name given for the type.
    return d().text("ls_getsensorname", named != d().sensorNames.end() ? named->second : "Sensor" + std::to_string(type));
}

FAKE_EXPORT uint16_t KELVO_CALL ls_getmcu1version(int32_t i)
{
    std::lock_guard lock(d().mutex);
    d().record("ls_getmcu1version", {i});
    return d().mcu1;
}

FAKE_EXPORT uint32_t KELVO_CALL ls_getmcu2version(uint16_t *v, uint8_t a) { return getter("ls_getmcu2version", v, a, true, 0x0203); }

FAKE_EXPORT const char *KELVO_CALL ls_geterrorstring(uint32_t code)
{
    std::lock_guard lock(d().mutex);
    d().record("ls_geterrorstring", {code});
    return d().errorString(code);
}

KELVO_ENTRY_POINTS(FAKE_CHECK)
