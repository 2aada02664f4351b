/*
 * Simulates a line camera behind a driver-style interface, working out from the clock which lines
 * should exist by now. An injected failure answers a call first; otherwise catchUp usually turns
 * the elapsed time into lines through produce, refreshModel and render, and queues them in the
 * ring. getPipe takes lines out of that ring, while waitForPipe sleeps on a condition variable
 * signalled by timing changes, closing and unplugging. A client initialises, opens a device, sets
 * its state to 1 and then reads. Analog settings and line timing live in the Session and end with
 * it, while seed, trigger clock, scene and counters belong to the Library and outlast it.
 */
#include "sim_library.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace sim {

namespace {

// Built from the same macro list as Op, so an operation's enum value is also its index here;
// opNamed and the trace rely on that.
constexpr const char *kOpNames[] = {
#define SIM_OP_NAME(result, name, params, args) #name,
    KELVO_ENTRY_POINTS(SIM_OP_NAME)
#undef SIM_OP_NAME
};
static_assert(std::size(kOpNames) == static_cast<size_t>(Op::Count));

constexpr const char *kProductName = "LineCam-2048 SIM";
constexpr const char *kSensorName = "LS2048-SIM";
constexpr const char *kUnknownSensor = "UNKNOWN SENSOR TYPE";
constexpr const char *kNoText = "";
constexpr uint32_t kInitialised = 1;  // ls_initialize's "ready" value
// Entries of unknownTexts_ are not removed, so this cap is what bounds the memory that errorString
// can take.
constexpr size_t kMaxUnknownTexts = 4096;
// Lies beyond any deadline, so the std::min in waitForPipe then picks the deadline.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Indexed directly by error code, so the order must follow the SIM_ codes.
constexpr const char *kCodeTexts[] = {
    "OK",                         // SIM_OK
    "LIBRARY NOT INITIALIZED",    // SIM_ERR_NOT_INITIALIZED
    "NO DEVICE OPEN",             // SIM_ERR_NO_DEVICE
    "NO DEVICE WITH THIS INDEX",  // SIM_ERR_BAD_INDEX
    "A DEVICE IS ALREADY OPEN",   // SIM_ERR_BUSY
    "NO LINE READY",              // SIM_ERR_NO_LINE
    "DEVICE CLOSED OR REMOVED",   // SIM_ERR_DEVICE_GONE
    "WAIT TIMED OUT",             // SIM_ERR_TIMEOUT
    "VALUE OUT OF RANGE",         // SIM_ERR_BAD_ARGUMENT
    "NULL POINTER ARGUMENT",      // SIM_ERR_NULL_POINTER
    "DEVICE REMOVED",             // SIM_ERR_DEVICE_REMOVED
    "OUT OF MEMORY",              // SIM_ERR_NO_MEMORY
};
// Catches a missing or extra text, but not two texts in the wrong order.
static_assert(std::size(kCodeTexts) == SIM_ERR_NO_MEMORY + 1);
static_assert(SIM_ERR_DEVICE_GONE == KELVO_WAIT_DEVICE_GONE);

// KELVO32_SIM_SCENE's values. Its text is compared whole against these and
// used for nothing else; anything not listed keeps the default scene.
constexpr struct {
    const char *name;
    Scene scene;
} kSceneNames[] = {
    {"spectrum", Scene::Spectrum}, {"lamp", Scene::Spectrum}, {"edge", Scene::Edge},
    {"flat", Scene::Flat},         {"dark", Scene::Dark},     {"counter", Scene::Counter},
};

Scene sceneFromEnvironment()
{
    if (const char *value = std::getenv("KELVO32_SIM_SCENE")) {
        for (const auto &named : kSceneNames)
            if (std::strcmp(value, named.name) == 0)
                return named.scene;
    }
    return Scene::Spectrum;
}

// The steady clock does not jump when the system time is set, so due times stay comparable with
// later readings.
int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Turns a nowNs value back into a time point for wait_until. Rounding to the clock's tick may wake
// the reader slightly early, which its loop absorbs by looking at the clock again.
std::chrono::steady_clock::time_point timePoint(int64_t ns)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
}

// Rounds towards positive infinity and needs b > 0. ceilDiv(7, 3) is 9 / 3 = 3, and ceilDiv(-7, 3)
// is -(7 / 3) = -2.
int64_t ceilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// The operation named `name`, if it is one.
std::optional<Op> opNamed(const char *name)
{
    // The match is exact and case-sensitive. strcmp needs a real string, so callers reject null
    // first.
    const auto found = std::find_if(std::begin(kOpNames), std::end(kOpNames),
                                    [name](const char *op) { return std::strcmp(op, name) == 0; });
    if (found == std::end(kOpNames))
        return std::nullopt;
    return static_cast<Op>(found - std::begin(kOpNames));
}

// Puts the low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void storeLittle(uint16_t *pixel, uint16_t value)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
    std::memcpy(pixel, bytes, sizeof bytes);
}

}  // namespace

// ---- pipe ------------------------------------------------------------------

bool LinePipe::reserve(uint32_t lines)
{
    // Reopening with an unchanged size reuses the memory. The counters are left alone here, so
    // openDevice clears the ring itself.
    if (data_ && capacity_ == lines)
        return true;
    // Freed before the new allocation, so that two rings are not held at once. If the allocation
    // then fails, the ring is consistently empty with capacity 0.
    release();
    // The nothrow form gives null instead of an exception, which openDevice can report as an error
    // code.
    data_.reset(new (std::nothrow) uint16_t[static_cast<size_t>(lines) * kPixels]);
    if (!data_)
        return false;
    capacity_ = lines;
    return true;
}

void LinePipe::release()
{
    data_.reset();
    capacity_ = head_ = count_ = 0;
}

uint16_t *LinePipe::pushBack()
{
    // The slot after the newest line, wrapped round: with capacity 4, head 3 and count 2 it is 5 %
    // 4 = 1. A capacity of 0 would divide by zero, one more reason to check room() first.
    const uint32_t slot = (head_ + count_) % capacity_;
    ++count_;
    return data_.get() + static_cast<size_t>(slot) * kPixels;
}

// Needs a line in the ring, as count_ is unsigned and would wrap below 0. The pixels stay in
// place, but a later pushBack may overwrite them.
void LinePipe::popFront()
{
    head_ = (head_ + 1) % capacity_;
    --count_;
}

// ---- the open device -------------------------------------------------------

struct Library::Session {
    // The noise seed depends on the physical device and not on its place in the list, so
    // enumeration order does not affect it. The noise stream starts afresh at each open.
    Session(uint64_t seed, int deviceId, int32_t listIndex, uint64_t sessionId, int64_t now)
        : physical(deviceId), index(listIndex), id(sessionId), openedNs(now),
          noise(streamSeed(seed, Stream::TemporalNoise, static_cast<uint64_t>(deviceId))),
          sensor(seed, static_cast<uint64_t>(deviceId))
    {
    }

    // Index into plugged_ and serials_. It differs from the list index once an earlier device is
    // unplugged: with devices 0 and 2 listed, index 1 is physical device 2.
    const int physical;
    const int32_t index;  // as passed to ls_opendevicebyindex
    const uint64_t id;    // tells a waiting reader that its device was closed and another opened
    const int64_t openedNs;
    // Set by unplug. The session stays until it is closed, so that calls can answer "removed"
    // rather than "no device".
    bool removed = false;

    // Settings a camera boots with; free running so that a start shows lines.
    uint8_t mode = kModeFreeRunning;
    // 0 is stopped and 1 is running. A one-shot camera falls back to 0 after its line.
    uint8_t state = 0;
    AnalogSettings analog;

    // Timing while running: FREE_RUNNING, ONE_SHOT, EXT_TRIGGER.
    int64_t periodNs = 0;  // 0: a line whenever the reader asks
    int64_t nextDueNs = 0;
    int64_t shotDueNs = 0;
    int64_t nextPulse = 0;  // first trigger pulse that can start a line
    int64_t stride = 1;     // pulses per accepted line
    // Time from an accepted pulse until its line is ready.
    int64_t busyNs = 0;

    // Dropped lines count too, so a reader of the counter scene sees a gap in the numbers where
    // lines were lost.
    uint64_t sequence = 0;  // lines produced since the open
    Rng noise;
    Sensor sensor;
    LineModel model;
    // Cleared by any change of analog setting or scene, which makes the next refreshModel rebuild
    // the model.
    bool modelValid = false;
    int64_t modelStep = -1;
};

// ---- library ---------------------------------------------------------------

Library &Library::instance()
{
    // Never destroyed: a reader may still be waiting while the process exits.
    static Library *library = new Library;
    return *library;
}

Library::Library()
{
    // Sized once for the largest device count, because serialNumber hands out pointers into it.
    // "SIM-000001" and its terminator take 11 of the 16 characters.
    serials_.resize(SIM_MAX_DEVICE_COUNT);
    for (size_t i = 0; i < serials_.size(); ++i)
        std::snprintf(serials_[i].data(), serials_[i].size(), "SIM-%06u", static_cast<unsigned>(i + 1));
    // Must come before the environment is read, since it sets scene_ back to the default. No lock
    // is needed while the object is still being constructed.
    resetLocked(0, nowNs());
    // A user's choice for the program, which never chooses one; sim_reset
    // goes back to the default, so tests and benchmarks start alike.
    scene_ = sceneFromEnvironment();
    // An unusable trace file traces nothing: the driver itself must not fail.
    if (const char *path = std::getenv("KELVO32_SIM_TRACE"); path && *path) {
        // Binary: the same lines, ended by "\n", on every system.
        trace_ = std::fopen(path, "ab");
    }
}

// The caller holds the lock, except in the constructor. The initialised flag, the pipe size and
// the session numbering survive a reset, so a client need not call initialize again.
void Library::resetLocked(uint64_t seed, int64_t now)
{
    dropSession();
    // All devices start plugged in and listed in order, so one can be opened without enumerating
    // first.
    plugged_.assign(SIM_DEFAULT_DEVICE_COUNT, true);
    listed_.resize(SIM_DEFAULT_DEVICE_COUNT);
    for (size_t i = 0; i < listed_.size(); ++i)
        listed_[i] = static_cast<int>(i);
    seed_ = seed;
    minPeriodNs_ = static_cast<int64_t>(SIM_DEFAULT_MIN_LINE_PERIOD_US * 1000.0);
    triggerIntervalNs_ = static_cast<int64_t>(1e9 / SIM_DEFAULT_TRIGGER_RATE_HZ);
    triggerOriginNs_ = now;
    scene_ = Scene::Spectrum;
    failures_.fill({});
    for (LastCall &last : lastCalls_) {
        last.calls.store(0);
        last.result.store(0);
    }
    stats_ = {};
    noise_.fill(streamSeed(seed, Stream::NoiseTable, 0));
}

void Library::dropSession()
{
    // The ring keeps its memory for the next open. A waiting reader is woken, finds the session
    // gone and returns SIM_ERR_DEVICE_GONE.
    session_.reset();
    pipe_.clear();
    wake_.notify_all();
}

std::optional<uint32_t> Library::injected(Op op)
{
    // A count of 2 fails the next two calls and lets the third through, while a negative count is
    // never used up. Callers test whether a value is present, not the value, so an injected code
    // of 0 also ends the call early.
    Failure &f = failures_[static_cast<size_t>(op)];
    if (f.remaining == 0)
        return std::nullopt;
    if (f.remaining > 0)
        --f.remaining;
    return f.code;
}

uint32_t Library::catchUpOpenDevice(Session *&session, int64_t now)
{
    // The order decides which error wins: not initialised, then nothing open, then removed. The
    // session pointer is set only on success.
    if (!initialised_)
        return SIM_ERR_NOT_INITIALIZED;
    if (!session_)
        return SIM_ERR_NO_DEVICE;
    if (session_->removed)
        return SIM_ERR_DEVICE_REMOVED;
    // Lines due before this call are made with the settings they were exposed with.
    catchUp(now);
    session = session_.get();
    return SIM_OK;
}

bool Library::readerPaced(const Session &s) const
{
    // periodNs becomes 0 when the minimum line period is 0. catchUp then queues nothing, getPipe
    // renders on demand and waitForPipe returns at once.
    return s.state == 1 && s.mode == kModeFreeRunning && s.periodNs == 0;
}

void Library::arm(Session &s, int64_t now)
{
    // A line takes its exposure or the minimum period, whichever is longer: 200 us of exposure
    // with a 500 us minimum gives 500000 ns.
    const int64_t lineNs = std::max(static_cast<int64_t>(s.analog.exposureUs) * 1000, minPeriodNs_);
    switch (s.mode) {
    case kModeFreeRunning:
        // With a minimum of 0, free running ignores the exposure time altogether and becomes
        // reader paced.
        s.periodNs = minPeriodNs_ == 0 ? 0 : lineNs;
        // The first line is due one full period after the start, not immediately.
        s.nextDueNs = now + s.periodNs;
        break;
    case kModeOneShot:
        s.shotDueNs = now + lineNs;
        break;
    case kModeTrigger:
        s.busyNs = lineNs;
        // With a line time of 2.5 ms and a pulse each 1 ms the stride is 3, so two pulses are
        // missed per line. The lower bound of 1 matters when the line time is 0, as catchUp
        // divides by the stride.
        if (triggerIntervalNs_ > 0) {
            // A pulse that comes while the line before is still being taken is missed.
            s.stride = std::max<int64_t>(1, ceilDiv(lineNs, triggerIntervalNs_));
            // The first pulse at or after now: 2.3 intervals past the origin gives pulse 3.
            s.nextPulse = ceilDiv(now - triggerOriginNs_, triggerIntervalNs_);
        }
        break;
    }
}

int64_t Library::nextLineNs(const Session &s) const
{
    // Times returned here are absolute, on the nowNs scale, and mark when a line is complete
    // rather than when it starts.
    if (s.state == 0)
        return kNever;
    switch (s.mode) {
    case kModeFreeRunning:
        return s.nextDueNs;
    case kModeOneShot:
        return s.shotDueNs;
    default:
        // With the trigger clock stopped no line is ever due, which also keeps catchUp from
        // dividing by a zero interval.
        return triggerIntervalNs_ > 0 ? triggerOriginNs_ + s.nextPulse * triggerIntervalNs_ + s.busyNs : kNever;
    }
}

void Library::catchUp(int64_t now)
{
    Session *s = session_.get();
    if (!s || s->removed || s->state == 0)
        return;
    switch (s->mode) {
    case kModeFreeRunning:
        // A period of 0 is the reader-paced case and must not reach the division below.
        if (s->periodNs > 0 && now >= s->nextDueNs) {
            // With the next line due at 10, a period of 4 and now at 19, this is 9 / 4 + 1 = 3
            // lines, at 10, 14 and 18.
            const int64_t lines = (now - s->nextDueNs) / s->periodNs + 1;
            produce(*s, static_cast<uint64_t>(lines), s->nextDueNs, s->periodNs);
            // Advances by whole periods instead of restarting from now, so late calls do not make
            // the schedule drift. In the example above the next line is due at 22.
            s->nextDueNs += lines * s->periodNs;
        }
        break;
    case kModeOneShot:
        if (now >= s->shotDueNs) {
            produce(*s, 1, s->shotDueNs, 0);
            s->state = 0;  // the camera stops by itself after its one line
        }
        break;
    case kModeTrigger: {
        const int64_t first = nextLineNs(*s);
        if (now >= first) {
            // Accepted pulses are a whole stride apart, so that is the spacing of the lines.
            const int64_t lines = (now - first) / (s->stride * triggerIntervalNs_) + 1;
            produce(*s, static_cast<uint64_t>(lines), first, s->stride * triggerIntervalNs_);
            // Each line hides stride - 1 pulses: 4 lines at stride 3 add 8. Those pulses all fall
            // before their line is complete, so none is counted early.
            stats_.triggers_missed += static_cast<uint64_t>(lines * (s->stride - 1));
            s->nextPulse += lines * s->stride;
        }
        break;
    }
    }
}

void Library::produce(Session &s, uint64_t lines, int64_t firstNs, int64_t spacingNs)
{
    // The pipe keeps the oldest lines; those that find it full are lost.
    const uint64_t kept = std::min<uint64_t>(lines, pipe_.room());
    // Rendering is bounded by the free room, so a long pause between calls costs no more than
    // filling the ring once.
    for (uint64_t i = 0; i < kept; ++i) {
        // Each line shows the scene at its own time, however late it is fetched.
        refreshModel(s, firstNs + static_cast<int64_t>(i) * spacingNs);
        render(s, pipe_.pushBack());
    }
    // render has already advanced the sequence for the kept lines, so only the lost ones are
    // added. With 10 lines due and room for 6, it grows by 6 in the loop and by 4 here.
    s.sequence += lines - kept;
    stats_.lines_produced += lines;
    stats_.lines_dropped += lines - kept;
}

void Library::refreshModel(Session &s, int64_t now)
{
    // The model is rebuilt only when the scene has drifted to another step or a change has
    // invalidated it; other lines reuse it and differ by their noise.
    const int64_t step = Sensor::driftStep(scene_, now - s.openedNs);
    if (!s.modelValid || step != s.modelStep) {
        s.sensor.build(s.model, scene_, s.analog, step);
        s.modelValid = true;
        s.modelStep = step;
    }
}

void Library::render(Session &s, uint16_t *out)
{
    // The top 16 bits of one random draw, 0 to 65535, choose the position in the shared noise
    // table, so a line costs one draw rather than one per pixel.
    renderLine(s.model, noise_.at(static_cast<uint32_t>(s.noise.next() >> 48)), out);
    if (scene_ == Scene::Counter) {
        storeLittle(&out[0], static_cast<uint16_t>(s.sequence & 0xFFFF));
        storeLittle(&out[1], static_cast<uint16_t>((s.sequence >> 16) & 0xFFFF));
    }
    ++s.sequence;
}

template <typename T, typename Read> uint32_t Library::readSetting(Op op, T *out, Read read)
{
    std::lock_guard lock(mutex_);
    if (auto failed = injected(op))
        return *failed;
    Session *s = nullptr;
    if (uint32_t err = catchUpOpenDevice(s, nowNs()))
        return err;
    // Checked after the device, so a call with no device open reports that even when the pointer
    // is null. On any error *out is left untouched.
    if (!out)
        return SIM_ERR_NULL_POINTER;
    *out = read(*s);
    return SIM_OK;
}

template <typename Write> uint32_t Library::writeSetting(Op op, bool inRange, Write write)
{
    std::lock_guard lock(mutex_);
    if (auto failed = injected(op))
        return *failed;
    // One clock reading serves both the catch-up and the write, so no line can fall between the
    // old timing and the new.
    const int64_t now = nowNs();
    Session *s = nullptr;
    if (uint32_t err = catchUpOpenDevice(s, now))
        return err;
    if (!inRange)
        return SIM_ERR_BAD_ARGUMENT;  // nothing changes
    write(*s, now);
    return SIM_OK;
}

// ---- driver entry points ---------------------------------------------------

uint32_t Library::initialize(uint32_t bufferBytes, uint32_t packetLength, const char *appId)
{
    std::lock_guard lock(mutex_);
    if (auto failed = injected(Op::ls_initialize))
        return *failed;
    // Failure is 0 here, not a SIM_ERR_ code. A refused call leaves an earlier successful
    // initialisation in force.
    if (packetLength == 0 || bufferBytes < packetLength || !appId)
        return 0;
    // The packet length only sets how many lines fit; the ring itself always stores full lines.
    // The check above makes this at least 1, which the ring's modulo needs.
    const uint32_t lines = bufferBytes / packetLength;
    if (lines > kMaxPipeLines)
        return 0;
    // Calling again with the same size is allowed even while a device is open.
    if (lines != pipeLines_) {
        if (session_)
            return 0;     // the open device's pipe cannot change size under it
        pipe_.release();  // allocated again at the next open
        pipeLines_ = lines;
    }
    initialised_ = true;
    return kInitialised;
}

int32_t Library::enumDevices()
{
    std::lock_guard lock(mutex_);
    if (auto failed = injected(Op::ls_enumdevices))
        return static_cast<int32_t>(*failed);
    if (!initialised_)
        return 0;
    // Indices may shift here: if device 1 of three is unplugged, the list becomes 0 and 2, and
    // index 1 now means device 2. An open session keeps the index it was opened with.
    listed_.clear();
    for (size_t i = 0; i < plugged_.size(); ++i)
        if (plugged_[i])
            listed_.push_back(static_cast<int>(i));
    return static_cast<int32_t>(listed_.size());
}

const char *Library::productName(int32_t index)
{
    std::lock_guard lock(mutex_);
    // The return type has no room for a code, so an injected failure shows as null, while a bad
    // index gives kNoText.
    if (injected(Op::ls_getproductname))
        return nullptr;
    if (!initialised_ || index < 0 || static_cast<size_t>(index) >= listed_.size())
        return kNoText;
    return kProductName;
}

const char *Library::serialNumber(int32_t index)
{
    std::lock_guard lock(mutex_);
    if (injected(Op::ls_getserialnumber))
        return nullptr;
    if (!initialised_ || index < 0 || static_cast<size_t>(index) >= listed_.size())
        return kNoText;
    // Goes through the list to the physical device, so a serial number stays with its device when
    // indices shift.
    return serials_[static_cast<size_t>(listed_[static_cast<size_t>(index)])].data();
}

int32_t Library::currentDeviceIndex()
{
    std::lock_guard lock(mutex_);
    if (auto failed = injected(Op::ls_currentdeviceindex))
        return static_cast<int32_t>(*failed);
    return session_ ? session_->index : -1;
}

uint32_t Library::openDevice(int32_t index)
{
    std::lock_guard lock(mutex_);
    if (auto failed = injected(Op::ls_opendevicebyindex))
        return *failed;
    if (!initialised_)
        return SIM_ERR_NOT_INITIALIZED;
    // One device at a time. A removed device that has not been closed still counts as open.
    if (session_)
        return SIM_ERR_BUSY;
    if (index < 0 || static_cast<size_t>(index) >= listed_.size())
        return SIM_ERR_BAD_INDEX;
    const int physical = listed_[static_cast<size_t>(index)];
    // The list dates from the last enumeration, so the device may have been unplugged since.
    if (!plugged_[static_cast<size_t>(physical)])
        return SIM_ERR_DEVICE_REMOVED;
    // Comes before the session is created, so running out of memory leaves no device half open.
    if (!pipe_.reserve(pipeLines_))
        return SIM_ERR_NO_MEMORY;
    pipe_.clear();
    session_ = std::make_unique<Session>(seed_, physical, index, nextSessionId_++, nowNs());
    return SIM_OK;
}

uint32_t Library::closeDevice()
{
    std::lock_guard lock(mutex_);
    if (auto failed = injected(Op::ls_closedevice))
        return *failed;
    if (!initialised_)
        return SIM_ERR_NOT_INITIALIZED;
    // Unlike the other calls, this does not refuse a removed device, because closing is how its
    // session is got rid of.
    if (!session_)
        return SIM_ERR_NO_DEVICE;
    dropSession();
    return SIM_OK;
}

uint32_t Library::getPipe(void *buffer, uint32_t capacity, uint32_t *bytes)
{
    std::lock_guard lock(mutex_);
    if (auto failed = injected(Op::ls_getpipe))
        return *failed;
    const int64_t now = nowNs();
    Session *s = nullptr;
    if (uint32_t err = catchUpOpenDevice(s, now))
        return err;
    if (!buffer || !bytes)
        return SIM_ERR_NULL_POINTER;
    if (capacity == 0)
        return SIM_ERR_BAD_ARGUMENT;
    // A short buffer gets the start of the line and the rest is lost, since the whole line leaves
    // the ring: a capacity of 1000 copies 1000 bytes. A larger one is filled up to kLineBytes.
    const uint32_t copied = std::min(capacity, kLineBytes);
    // Queued lines go first even in reader-paced mode, so lines left from an earlier timing are
    // not overtaken.
    if (!pipe_.empty()) {
        std::memcpy(buffer, pipe_.front(), copied);
        pipe_.popFront();
    } else if (readerPaced(*s)) {
        refreshModel(*s, now);
        // A whole line into a buffer aligned for its pixels is made in place:
        // at this rate a second pass over 4 KB is a fair share of the cost.
        if (copied == kLineBytes && reinterpret_cast<uintptr_t>(buffer) % alignof(uint16_t) == 0) {
            render(*s, static_cast<uint16_t *>(buffer));
        } else {
            // scratch_ is shared by all calls and relies on the lock being held. It also spares
            // render from writing pixels to an odd address.
            render(*s, scratch_.data());
            std::memcpy(buffer, scratch_.data(), copied);
        }
        // This line bypasses produce, so it is counted here; render has advanced the sequence.
        ++stats_.lines_produced;
    } else {
        return SIM_ERR_NO_LINE;
    }
    ++stats_.lines_delivered;
    *bytes = copied;
    return SIM_OK;
}

uint32_t Library::waitForPipe(uint32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (auto failed = injected(Op::ls_waitforpipe))
        return *failed;
    // Also before ls_initialize: a reader must stop, not spin.
    if (!session_ || session_->removed)
        return SIM_ERR_DEVICE_GONE;
    // Remembered because the device may be closed and another opened during the sleep, when
    // session_ is non-null again but belongs to someone else.
    const uint64_t id = session_->id;
    // Widened before multiplying; even the largest time-out, about 4.3e15 ns, fits in 64 bits.
    const int64_t deadline = nowNs() + static_cast<int64_t>(timeoutMs) * 1'000'000;
    for (;;) {
        const int64_t now = nowNs();
        catchUp(now);
        // The line is left in the pipe, so with several readers another may fetch it first.
        // Testing this before the deadline lets a time-out of 0 work as a poll.
        if (!pipe_.empty() || readerPaced(*session_))
            return SIM_OK;
        if (now >= deadline)
            return SIM_ERR_TIMEOUT;
        // Sleeps until the next line or the deadline, whichever is earlier, with the lock released
        // so that other calls can proceed. A spurious wake-up just goes round the loop again.
        wake_.wait_until(lock, timePoint(std::min(deadline, nextLineNs(*session_))));
        // Must come before the loop starts over, as readerPaced and nextLineNs dereference
        // session_.
        if (!session_ || session_->id != id || session_->removed)
            return SIM_ERR_DEVICE_GONE;
    }
}

uint32_t Library::setMode(uint8_t mode)
{
    return writeSetting(Op::ls_setmode, mode <= kModeFreeRunning, [this, mode](Session &s, int64_t now) {
        // Setting the current mode again does not restart the line under way.
        if (mode == s.mode)
            return;
        s.mode = mode;
        // A camera switched to one-shot is not left running (the window shows "Start").
        if (mode == kModeOneShot)
            s.state = 0;
        else if (s.state == 1)
            arm(s, now);
        // A sleeping reader chose its wake-up time from the old schedule and has to work it out
        // again.
        wake_.notify_all();
    });
}

uint32_t Library::getMode(uint8_t *mode)
{
    return readSetting(Op::ls_getmode, mode, [](const Session &s) { return s.mode; });
}

uint32_t Library::setState(uint8_t state)
{
    return writeSetting(Op::ls_setstate, state <= 1, [this, state](Session &s, int64_t now) {
        if (state == s.state)
            return;
        s.state = state;
        // Only a start sets up timing. Stopping leaves queued lines in the pipe, where they can
        // still be fetched.
        if (state == 1)
            arm(s, now);
        wake_.notify_all();
    });
}

uint32_t Library::getState(uint8_t *state)
{
    return readSetting(Op::ls_getstate, state, [](const Session &s) { return s.state; });
}

uint32_t Library::setExposure(uint32_t microseconds)
{
    const bool inRange = microseconds <= kMaxExposureUs;
    return writeSetting(Op::ls_setinttime, inRange, [this, microseconds](Session &s, int64_t now) {
        s.analog.exposureUs = microseconds;
        s.modelValid = false;
        // A stopped camera just stores the value, and arm picks it up at the next start.
        if (s.state == 1) {
            arm(s, now);  // the exposure under way starts again with the new time
            wake_.notify_all();
        }
    });
}

uint32_t Library::getExposure(uint32_t *microseconds)
{
    return readSetting(Op::ls_getinttime, microseconds, [](const Session &s) { return s.analog.exposureUs; });
}

uint32_t Library::setAdcConfig(uint16_t word)
{
    // Any bit other than the full-scale bit is refused. ADC settings change pixel values but not
    // timing, so arm is not needed, and lines already queued keep the old look.
    return writeSetting(Op::ls_setadcconfig, !(word & ~sensor::kFullScaleBit), [word](Session &s, int64_t) {
        s.analog.adcConfig = word;
        s.modelValid = false;
    });
}

uint32_t Library::getAdcConfig(uint16_t *word)
{
    return readSetting(Op::ls_getadcconfig, word, [](const Session &s) { return s.analog.adcConfig; });
}

uint32_t Library::setGain(uint16_t code)
{
    return writeSetting(Op::ls_setadcpga1, code <= sensor::kMaxGainCode, [code](Session &s, int64_t) {
        s.analog.gainCode = code;
        s.modelValid = false;
    });
}

uint32_t Library::getGain(uint16_t *code)
{
    return readSetting(Op::ls_getadcpga1, code, [](const Session &s) { return s.analog.gainCode; });
}

uint32_t Library::setOffset(uint16_t code)
{
    return writeSetting(Op::ls_setadcoffset1, code <= sensor::kMaxOffsetCode, [code](Session &s, int64_t) {
        s.analog.offsetCode = code;
        s.modelValid = false;
    });
}

uint32_t Library::getOffset(uint16_t *code)
{
    return readSetting(Op::ls_getadcoffset1, code, [](const Session &s) { return s.analog.offsetCode; });
}

uint32_t Library::getSensorType(uint16_t *type, uint16_t *pixels)
{
    // Has two results, so it repeats readSetting's steps and keeps the same order of errors.
    std::lock_guard lock(mutex_);
    if (auto failed = injected(Op::ls_getsensortype))
        return *failed;
    Session *s = nullptr;
    if (uint32_t err = catchUpOpenDevice(s, nowNs()))
        return err;
    if (!type || !pixels)
        return SIM_ERR_NULL_POINTER;
    *type = kSensorType;
    *pixels = kPixels;
    return SIM_OK;
}

uint32_t Library::getMcu2SensorType(uint16_t *type)
{
    return readSetting(Op::ls_getmcu2sensortype, type, [](const Session &) { return kSensorType; });
}

const char *Library::sensorName(uint16_t type)
{
    std::lock_guard lock(mutex_);
    if (injected(Op::ls_getsensorname))
        return nullptr;
    return type == kSensorType ? kSensorName : kUnknownSensor;
}

uint16_t Library::mcu1Version(int32_t index)
{
    std::lock_guard lock(mutex_);
    // The return type holds 16 bits, so an injected code loses its upper half: 0x10005 comes back
    // as 5.
    if (auto failed = injected(Op::ls_getmcu1version))
        return static_cast<uint16_t>(*failed);
    // The controller answers only through an open connection.
    return session_ && !session_->removed && session_->index == index ? kMcu1Version : 0;
}

uint32_t Library::mcu2Version(uint16_t *version)
{
    return readSetting(Op::ls_getmcu2version, version, [](const Session &) { return kMcu2Version; });
}

const char *Library::errorString(uint32_t code)
{
    std::lock_guard lock(mutex_);
    if (injected(Op::ls_geterrorstring))
        return nullptr;
    if (code < std::size(kCodeTexts))
        return kCodeTexts[code];
    auto found = unknownTexts_.find(code);
    if (found == unknownTexts_.end()) {
        // Past the cap, new codes share one fixed text, while codes already stored keep theirs.
        if (unknownTexts_.size() >= kMaxUnknownTexts)
            return "UNKNOWN ERROR CODE";
        char text[40];
        // The longest text is 19 characters plus 10 digits and a terminator, 30 in all.
        std::snprintf(text, sizeof text, "UNKNOWN ERROR CODE %u", static_cast<unsigned>(code));
        found = unknownTexts_.emplace(code, text).first;
    }
    return found->second.c_str();
}

// ---- control interface -----------------------------------------------------

void Library::reset(uint64_t seed)
{
    std::lock_guard lock(mutex_);
    resetLocked(seed, nowNs());
}

uint32_t Library::setDeviceCount(int32_t count)
{
    std::lock_guard lock(mutex_);
    if (count < 0 || count > SIM_MAX_DEVICE_COUNT)
        return SIM_ERR_BAD_ARGUMENT;
    // Closes any open device first, since its physical number may not exist under the new count.
    dropSession();
    plugged_.assign(static_cast<size_t>(count), true);
    listed_.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < listed_.size(); ++i)
        listed_[i] = static_cast<int>(i);
    return SIM_OK;
}

uint32_t Library::failNext(const char *operation, uint32_t code, int32_t count)
{
    if (!operation)
        return SIM_ERR_NULL_POINTER;
    // Looked up before taking the lock, as the name table is constant.
    const std::optional<Op> op = opNamed(operation);
    if (!op)
        return SIM_ERR_BAD_ARGUMENT;
    std::lock_guard lock(mutex_);
    // Replaces any failure pending for this operation; a count of 0 cancels it.
    failures_[static_cast<size_t>(*op)] = {code, count};
    return SIM_OK;
}

void Library::noteResult(Op op, int64_t result)
{
    LastCall &last = lastCalls_[static_cast<size_t>(op)];
    last.result.store(result, std::memory_order_relaxed);
    last.calls.fetch_add(1, std::memory_order_release);  // a reader that sees the count sees its result
    if (trace_) {
        std::fprintf(trace_, "%s %lld\n", kOpNames[static_cast<size_t>(op)], static_cast<long long>(result));
        // Each line out at once, also before a quick exit. Not by line
        // buffering: Windows' C library buffers such a stream fully.
        std::fflush(trace_);
    }
}

uint32_t Library::lastResult(const char *operation, sim_last_call *last)
{
    if (!operation || !last)
        return SIM_ERR_NULL_POINTER;
    const std::optional<Op> op = opNamed(operation);
    if (!op)
        return SIM_ERR_BAD_ARGUMENT;
    const LastCall &record = lastCalls_[static_cast<size_t>(*op)];
    // Reading the count first pairs with the release in noteResult, so the result is at least as
    // new as the count. It may be newer if another call finishes in between.
    last->calls = record.calls.load(std::memory_order_acquire);
    last->result = record.result.load(std::memory_order_relaxed);
    return SIM_OK;
}

void Library::clearFailures()
{
    std::lock_guard lock(mutex_);
    failures_.fill({});
}

uint32_t Library::unplug()
{
    std::lock_guard lock(mutex_);
    if (!session_ || session_->removed)
        return SIM_ERR_NO_DEVICE;
    session_->removed = true;
    // Stops the timing, so nothing more falls due while the removed session waits to be closed.
    // Lines still queued are discarded below.
    session_->state = 0;
    plugged_[static_cast<size_t>(session_->physical)] = false;
    pipe_.clear();
    wake_.notify_all();
    return SIM_OK;
}

uint32_t Library::replug()
{
    std::lock_guard lock(mutex_);
    // An open session that was removed stays removed; the client must close it and open the device
    // again.
    plugged_.assign(plugged_.size(), true);
    return SIM_OK;
}

uint32_t Library::setMinLinePeriod(double microseconds)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(microseconds >= 0.0 && microseconds <= kMaxExposureUs))
        return SIM_ERR_BAD_ARGUMENT;
    std::lock_guard lock(mutex_);
    const int64_t now = nowNs();
    // Lines due so far are made under the old period before it changes.
    catchUp(now);
    minPeriodNs_ = std::llround(microseconds * 1000.0);
    if (session_ && session_->state == 1) {
        arm(*session_, now);
        wake_.notify_all();
    }
    return SIM_OK;
}

uint32_t Library::setTriggerRate(double hz)
{
    if (!(hz == 0.0 || (hz >= 0.001 && hz <= 1e6)))
        return SIM_ERR_BAD_ARGUMENT;
    std::lock_guard lock(mutex_);
    const int64_t now = nowNs();
    catchUp(now);
    // The accepted rates keep a running interval between 1000 ns at 1 MHz and 1e12 ns at 0.001 Hz,
    // so it cannot round to 0, which means stopped.
    triggerIntervalNs_ = hz == 0.0 ? 0 : std::llround(1e9 / hz);
    triggerOriginNs_ = now;
    // Pulse numbers count from the origin just moved, so a running trigger session needs a new
    // nextPulse. Otherwise arm works it out when the camera starts or changes mode.
    if (session_ && session_->state == 1 && session_->mode == kModeTrigger) {
        arm(*session_, now);
        wake_.notify_all();
    }
    return SIM_OK;
}

uint32_t Library::setScene(int32_t scene)
{
    if (scene < 0 || scene >= kSceneCount)
        return SIM_ERR_BAD_ARGUMENT;
    std::lock_guard lock(mutex_);
    // Lines already due are rendered with the old scene. Timing is unaffected, so no reader needs
    // waking.
    catchUp(nowNs());
    scene_ = static_cast<Scene>(scene);
    if (session_)
        session_->modelValid = false;
    return SIM_OK;
}

uint32_t Library::getStats(sim_stats *stats)
{
    if (!stats)
        return SIM_ERR_NULL_POINTER;
    std::lock_guard lock(mutex_);
    catchUp(nowNs());
    *stats = stats_;
    // These two fields are filled in on the copy, not kept in stats_. The capacity is the
    // configured size, even before an open has allocated the ring.
    stats->lines_queued = pipe_.size();
    stats->pipe_capacity = pipeLines_;
    return SIM_OK;
}

}  // namespace sim
