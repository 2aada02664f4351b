// The simulated camera behind the exported entry points: devices, settings,
// acquisition timing and the line pipe. One instance for the process, every
// method takes its lock, so any thread may call any method at any time.
//
// No thread of its own: lines are produced lazily, whenever a call looks at
// the clock. Each call first brings the open device up to date (the lines
// due so far go into the pipe, those beyond its free room are dropped and
// counted), and ls_waitforpipe sleeps until the next line is due, the device
// goes away, or the time-out passes.
#pragma once

#include "kelvo32_abi.h"
#include "sim_control.h"
#include "sim_scene.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One per ls_ entry point, for failure injection.
enum class Op : int {
#define SIM_OP_ENUM(result, name, params, args) name,
    KELVO_ENTRY_POINTS(SIM_OP_ENUM)
#undef SIM_OP_ENUM
        Count
};

inline constexpr uint8_t kModeOneShot = 0;
inline constexpr uint8_t kModeTrigger = 1;
inline constexpr uint8_t kModeFreeRunning = 2;
inline constexpr uint32_t kMaxExposureUs = 10'000'000;
inline constexpr uint32_t kMaxPipeLines = 65536;  // 256 MB of lines
inline constexpr uint16_t kSensorType = 1;
inline constexpr uint16_t kMcu1Version = 0x0105;
inline constexpr uint16_t kMcu2Version = 0x0203;

// Ring of whole lines, oldest first; allocated once for its size.
class LinePipe
{
public:
    bool reserve(uint32_t lines);  // false when the memory cannot be had
    void release();
    void clear() { head_ = count_ = 0; }
    uint32_t size() const { return count_; }
    uint32_t room() const { return capacity_ - count_; }
    bool empty() const { return count_ == 0; }
    uint16_t *pushBack();  // only while room() > 0
    const uint16_t *front() const { return data_.get() + static_cast<size_t>(head_) * kPixels; }
    void popFront();

private:
    std::unique_ptr<uint16_t[]> data_;
    uint32_t capacity_ = 0, head_ = 0, count_ = 0;
};

class Library
{
public:
    static Library &instance();

    uint32_t initialize(uint32_t bufferBytes, uint32_t packetLength, const char *appId);
    int32_t enumDevices();
    const char *productName(int32_t index);
    const char *serialNumber(int32_t index);
    int32_t currentDeviceIndex();
    uint32_t openDevice(int32_t index);
    uint32_t closeDevice();
    uint32_t getPipe(void *buffer, uint32_t capacity, uint32_t *bytes);
    uint32_t waitForPipe(uint32_t timeoutMs);
    uint32_t setMode(uint8_t mode);
    uint32_t getMode(uint8_t *mode);
    uint32_t setState(uint8_t state);
    uint32_t getState(uint8_t *state);
    uint32_t setExposure(uint32_t microseconds);
    uint32_t getExposure(uint32_t *microseconds);
    uint32_t setAdcConfig(uint16_t word);
    uint32_t getAdcConfig(uint16_t *word);
    uint32_t setGain(uint16_t code);
    uint32_t getGain(uint16_t *code);
    uint32_t setOffset(uint16_t code);
    uint32_t getOffset(uint16_t *code);
    uint32_t getSensorType(uint16_t *type, uint16_t *pixels);
    uint32_t getMcu2SensorType(uint16_t *type);
    const char *sensorName(uint16_t type);
    uint16_t mcu1Version(int32_t index);
    uint32_t mcu2Version(uint16_t *version);
    const char *errorString(uint32_t code);

    void reset(uint64_t seed);
    uint32_t setDeviceCount(int32_t count);
    uint32_t failNext(const char *operation, uint32_t code, int32_t count);
    void clearFailures();
    uint32_t unplug();
    uint32_t replug();
    uint32_t setMinLinePeriod(double microseconds);
    uint32_t setTriggerRate(double hz);
    uint32_t setScene(int32_t scene);
    uint32_t getStats(sim_stats *stats);
    // What an entry point returned, kept for lastResult: codes, counts and
    // versions as their type holds them, texts as 1 (a text) or 0 (null).
    // With KELVO32_SIM_TRACE naming a file when the library first starts, each
    // also appends "name result" as one line there.
    void noteResult(Op op, int64_t result);
    uint32_t lastResult(const char *operation, sim_last_call *last);

private:
    struct Session;
    struct Failure {
        uint32_t code = 0;
        int64_t remaining = 0;  // < 0: until cleared
    };
    struct LastCall {
        std::atomic<uint64_t> calls{0};
        std::atomic<int64_t> result{0};
    };

    Library();
    void resetLocked(uint64_t seed, int64_t now);
    void dropSession();
    std::optional<uint32_t> injected(Op op);
    // Brings the open device's lines up to `now`, then hands it out, or the
    // code that says why there is none to use.
    uint32_t catchUpOpenDevice(Session *&session, int64_t now);
    void catchUp(int64_t now);
    void arm(Session &s, int64_t now);
    int64_t nextLineNs(const Session &s) const;
    bool readerPaced(const Session &s) const;
    // `lines` lines, the first due at `firstNs`, the others `spacingNs` apart.
    void produce(Session &s, uint64_t lines, int64_t firstNs, int64_t spacingNs);
    void refreshModel(Session &s, int64_t now);
    void render(Session &s, uint16_t *out);
    // The getters' and setters' one path: the lock, an injected failure, the
    // device caught up; then `read` fills *out, or `write` changes the device
    // (a value out of range changes nothing).
    template <typename T, typename Read> uint32_t readSetting(Op op, T *out, Read read);
    template <typename Write> uint32_t writeSetting(Op op, bool inRange, Write write);

    // Atomics, not under mutex_: every call writes its record on the way out,
    // so that must stay cheap. Written by any thread in noteResult, zeroed in
    // resetLocked.
    std::array<LastCall, static_cast<size_t>(Op::Count)> lastCalls_{};
    // Set once in the constructor, never closed (a reader may trace while the
    // process exits); one write per line, which the stream's own lock keeps whole.
    std::FILE *trace_ = nullptr;

    std::mutex mutex_;              //!< guards every member below; taken by every entry point
    std::condition_variable wake_;  //!< a waiting reader re-checks: close, unplug, timing change

    bool initialised_ = false;
    uint32_t pipeLines_ = 0;  // from ls_initialize
    LinePipe pipe_;
    std::vector<bool> plugged_;         // per simulated device
    std::vector<int> listed_;           // device behind each index, as last enumerated
    std::unique_ptr<Session> session_;  // the open device, if any
    uint64_t nextSessionId_ = 1;

    uint64_t seed_ = 0;
    int64_t minPeriodNs_ = 0;
    int64_t triggerIntervalNs_ = 0;  // 0: trigger clock stopped
    int64_t triggerOriginNs_ = 0;    // time of pulse 0
    Scene scene_ = Scene::Spectrum;  // sim_set_scene's; at the start KELVO32_SIM_SCENE's, if it names one
    NoiseTable noise_;
    std::array<Failure, static_cast<size_t>(Op::Count)> failures_{};
    sim_stats stats_{};
    std::array<uint16_t, kPixels> scratch_{};
    std::vector<std::array<char, 16>> serials_;     // never changes: texts stay valid
    std::map<uint32_t, std::string> unknownTexts_;  // only grows: texts stay valid
};

}  // namespace sim
