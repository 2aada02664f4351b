// The simulated camera driver library as its callers see it: devices, codes
// and texts, settings, timing per mode, the pipe, the analog chain, injected
// failures, unplugging, and use from two threads at once.
#include "Watchdog.h"
#include "kelvo32_direct.h"
#include "sim_control.h"
#include "sim_scene.h"

#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint64_t kSeed = 0x5EED2024;
constexpr uint32_t kPipeBytes = 33554432;
constexpr uint32_t kPacket = 4096;
constexpr uint32_t kPipeLines = kPipeBytes / kPacket;
constexpr uint8_t kArg = 10;
constexpr int kPixels = 2048;
constexpr uint8_t kOneShot = 0, kTrigger = 1, kFreeRunning = 2;
constexpr uint32_t kWaitMs = 1000;  // the program's pipe wait
// Generous: a close or unplug must end a wait at once, far below kWaitMs.
// A wait that cannot run out while a test acts on the device, however
// slowly a busy machine runs the test: a wait that ends well within it was
// woken, and one that ran out would also show as a stray result.
constexpr uint32_t kLongWaitMs = 60000;
// A woken wait ends within microseconds; one that was not woken fails its
// test within seconds, long before its own time-out.
constexpr auto kWoken = std::chrono::milliseconds(5000);

using Line = std::vector<uint16_t>;

uint32_t initialise(uint32_t bytes = kPipeBytes) { return ls_initialize(bytes, kPacket, 32, 1, "QZ_QUILLET"); }

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

sim_stats stats()
{
    sim_stats s{};
    sim_get_stats(&s);
    return s;
}

uint32_t sequenceOf(const Line &line) { return SIM_COUNTER_SEQUENCE(line.data()); }

double meanOf(const Line &line)
{
    // Pixels 0 and 1 carry the counter in that scene.
    return std::accumulate(line.begin() + 2, line.end(), 0.0) / static_cast<double>(line.size() - 2);
}

// The entry points of one instance of the library: the one linked in, or a
// fresh copy loaded by path.
struct EntryPoints {
#define SIM_TEST_POINTER(result, name, params, args) name##_t name = ::name;
    KELVO_ENTRY_POINTS(SIM_TEST_POINTER)
#undef SIM_TEST_POINTER
    sim_reset_t reset = ::sim_reset;
};

// A fresh instance, which reads its environment anew at its first call: a
// copy of the library in `dir`, loaded and left loaded (its state is never
// freed). Empty `error` when every entry point was found.
EntryPoints loadCopy(const QTemporaryDir &dir, QString &error)
{
    EntryPoints copy;
    const QString path = dir.filePath(QStringLiteral("libkelvo32copy.so"));
    if (!QFile::copy(QStringLiteral(LINECAM_SIM_DRIVER), path)) {
        error = QStringLiteral("cannot copy the library to ") + path;
        return copy;
    }
    QLibrary library(path);  // stays loaded past its QLibrary, as its instance must
    if (!library.load()) {
        error = library.errorString();
        return copy;
    }
#define SIM_TEST_RESOLVE(result, name, params, args)                              \
    copy.name = reinterpret_cast<name##_t>(library.resolve(#name));              \
    if (!copy.name)                                                              \
        error = QStringLiteral(#name " not found");
    KELVO_ENTRY_POINTS(SIM_TEST_RESOLVE)
#undef SIM_TEST_RESOLVE
    copy.reset = reinterpret_cast<sim_reset_t>(library.resolve("sim_reset"));
    if (!copy.reset)
        error = QStringLiteral("sim_reset not found");
    return copy;
}

// One line in one-shot mode with the settings as they are.
Line oneShotLine(const EntryPoints &api = {})
{
    Line line(kPixels);
    uint32_t bytes = 0;
    if (api.ls_setmode(kOneShot, kArg) != SIM_OK || api.ls_setstate(1, kArg) != SIM_OK ||
        api.ls_waitforpipe(15000) != SIM_OK || api.ls_getpipe(line.data(), kPacket, &bytes) != SIM_OK ||
        bytes != kPacket)
        return {};
    return line;
}

// Each pixel's mean over `count` lines as fast as the reader takes them
// (minimum line period 0, free running), with the settings as they are.
std::vector<double> meanLine(int count)
{
    std::vector<double> sum(kPixels, 0.0);
    Line line(kPixels);
    uint32_t bytes = 0;
    if (ls_setmode(kFreeRunning, kArg) != SIM_OK || ls_setstate(1, kArg) != SIM_OK)
        return {};
    for (int i = 0; i < count; ++i) {
        if (ls_getpipe(line.data(), kPacket, &bytes) != SIM_OK || bytes != kPacket)
            return {};
        for (int px = 0; px < kPixels; ++px)
            sum[px] += line[px];
    }
    for (double &v : sum)
        v /= count;
    return ls_setstate(0, kArg) == SIM_OK ? sum : std::vector<double>{};
}

// Standard deviation of values[first..last].
double spreadOf(const std::vector<double> &values, int first, int last)
{
    double sum = 0, squares = 0;
    for (int px = first; px <= last; ++px)
        sum += values[px];
    const double mean = sum / (last - first + 1);
    for (int px = first; px <= last; ++px)
        squares += (values[px] - mean) * (values[px] - mean);
    return std::sqrt(squares / (last - first));
}

// Which scene the first line after an open shows at the start-up settings.
int32_t lookOf(const Line &line)
{
    if (line.size() != size_t(kPixels))
        return -1;
    const auto peak = std::max_element(line.begin(), line.end());
    if (*peak < 2000)
        return SIM_SCENE_DARK;
    if (sequenceOf(line) == 0)  // the first line's number, where a lit pixel reads thousands
        return SIM_SCENE_COUNTER;
    Line sorted = line;
    std::nth_element(sorted.begin(), sorted.begin() + kPixels / 2, sorted.end());
    const auto peakPixel = peak - line.begin();
    if (peakPixel > 610 && peakPixel < 632 && *peak > 4 * sorted[kPixels / 2])
        return SIM_SCENE_SPECTRUM;
    const auto sum = [&](int first) { return std::accumulate(line.begin() + first, line.begin() + first + 256, 0.0); };
    return sum(0) < 0.2 * sum(kPixels - 256) ? SIM_SCENE_EDGE : SIM_SCENE_FLAT;
}

// The program's frame reader loop for `duration`: the sequence numbers of the lines read.
std::vector<uint32_t> readFor(std::chrono::milliseconds duration)
{
    std::vector<uint32_t> sequences;
    Line line(kPixels);
    const auto end = Clock::now() + duration;
    uint32_t bytes = 0;
    while (Clock::now() < end) {
        if (ls_getpipe(line.data(), kPacket, &bytes) == SIM_OK)
            sequences.push_back(sequenceOf(line));
        else if (ls_waitforpipe(10) == SIM_ERR_DEVICE_GONE)
            return sequences;
    }
    // A reader held off the core past the end still gets the lines that came
    // due meanwhile: the count matches the time, however the reader was run.
    while (ls_getpipe(line.data(), kPacket, &bytes) == SIM_OK)
        sequences.push_back(sequenceOf(line));
    return sequences;
}

// A pipe of `lines` lines, and the counter scene streaming into it on a
// line clock of 100 us.
bool streamIntoPipeOf(uint32_t lines)
{
    return initialise(lines * kPacket) == 1 && sim_set_scene(SIM_SCENE_COUNTER) == SIM_OK &&
           sim_set_min_line_period_us(100) == SIM_OK && ls_opendevicebyindex(0) == SIM_OK &&
           ls_setinttime(0, kArg) == SIM_OK && ls_setstate(1, kArg) == SIM_OK;
}

bool consecutiveFromZero(const std::vector<uint32_t> &sequences)
{
    for (size_t i = 0; i < sequences.size(); ++i)
        if (sequences[i] != i)
            return false;
    return true;
}

// The program's frame worker on a thread of its own: reads until the wait says 6.
class Reader
{
public:
    explicit Reader(uint32_t waitMs = kWaitMs) : waitMs(waitMs), thread([this] { run(); }) {}
    ~Reader()
    {
        if (!ended)
            ls_closedevice();  // a reader that missed its wake-up must not hang the test run
        // Nor one whose wait a close does not end: it would sit out the
        // wait's whole time-out, and the thread cannot be left behind.
        if (!endsWithin(kWoken))
            qFatal("a reader's pipe wait did not end within %lld ms of the device's close",
                   static_cast<long long>(kWoken.count()));
        thread.join();
    }

    // True when the reader has stopped within `bound`; records when it stopped.
    bool endsWithin(std::chrono::milliseconds bound)
    {
        const auto deadline = Clock::now() + bound;
        while (!ended && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return ended;
    }
    Clock::time_point endedAt() const { return Clock::time_point(Clock::duration(endTicks.load())); }
    uint64_t lines() const { return linesRead; }
    // Waits that ended with neither a line nor 6: a close or unplug that
    // woke the reader with another code shows here.
    int strayWaits() const { return strays; }

private:
    void run()
    {
        Line line(kPixels);
        for (;;) {
            uint32_t bytes = 0;
            if (ls_getpipe(line.data(), kPacket, &bytes) == SIM_OK) {
                ++linesRead;
                continue;
            }
            const uint32_t waited = ls_waitforpipe(waitMs);
            if (waited == SIM_ERR_DEVICE_GONE)
                break;
            if (waited != SIM_OK)
                ++strays;
        }
        endTicks = Clock::now().time_since_epoch().count();
        ended = true;
    }

    std::atomic<bool> ended{false};       //!< written by the reader when it leaves its loop
    std::atomic<Clock::rep> endTicks{0};  //!< written by the reader just before ended
    std::atomic<uint64_t> linesRead{0};   //!< written by the reader
    std::atomic<int> strays{0};           //!< written by the reader
    const uint32_t waitMs;
    std::thread thread;  // last: starts once the members above exist
};

using Call = std::function<uint32_t()>;

enum class Setting { Mode, State, Exposure, AdcConfig, Gain, Offset };

uint32_t writeSetting(Setting setting, uint32_t value)
{
    switch (setting) {
    case Setting::Mode:
        return ls_setmode(static_cast<uint8_t>(value), kArg);
    case Setting::State:
        return ls_setstate(static_cast<uint8_t>(value), kArg);
    case Setting::Exposure:
        return ls_setinttime(value, kArg);
    case Setting::AdcConfig:
        return ls_setadcconfig(static_cast<uint16_t>(value));
    case Setting::Gain:
        return ls_setadcpga1(static_cast<uint16_t>(value));
    case Setting::Offset:
        return ls_setadcoffset1(static_cast<uint16_t>(value));
    }
    return ~0u;
}

uint32_t readSetting(Setting setting)
{
    uint8_t byte = 0xEE;
    uint16_t word = 0xEEEE;
    uint32_t dword = 0xEEEEEEEE;
    switch (setting) {
    case Setting::Mode:
        return ls_getmode(&byte, kArg) == SIM_OK ? byte : ~0u;
    case Setting::State:
        return ls_getstate(&byte, kArg) == SIM_OK ? byte : ~0u;
    case Setting::Exposure:
        return ls_getinttime(&dword, kArg) == SIM_OK ? dword : ~0u;
    case Setting::AdcConfig:
        return ls_getadcconfig(&word) == SIM_OK ? word : ~0u;
    case Setting::Gain:
        return ls_getadcpga1(&word) == SIM_OK ? word : ~0u;
    case Setting::Offset:
        return ls_getadcoffset1(&word) == SIM_OK ? word : ~0u;
    }
    return ~0u;
}

// Every entry point called with sound arguments: its code, its number, or for
// a text operation -1 when it gave a null pointer and 0 otherwise.
constexpr qint64 kNullText = -1;
qint64 text(const char *t) { return t ? 0 : kNullText; }

const std::map<std::string, std::function<qint64()>> &entryPointCalls()
{
    static uint16_t word;
    static uint8_t byte;
    static uint32_t dword;
    static uint16_t buffer[kPixels];
    static const std::map<std::string, std::function<qint64()>> calls = {
        {"ls_initialize", [] { return initialise(); }},
        {"ls_enumdevices", [] { return ls_enumdevices(); }},
        {"ls_getproductname", [] { return text(ls_getproductname(0)); }},
        {"ls_getserialnumber", [] { return text(ls_getserialnumber(0)); }},
        {"ls_currentdeviceindex", [] { return ls_currentdeviceindex(); }},
        {"ls_opendevicebyindex", [] { return ls_opendevicebyindex(0); }},
        {"ls_closedevice", [] { return ls_closedevice(); }},
        {"ls_getpipe", [] { return ls_getpipe(buffer, kPacket, &dword); }},
        {"ls_waitforpipe", [] { return ls_waitforpipe(0); }},
        {"ls_setmode", [] { return ls_setmode(kFreeRunning, kArg); }},
        {"ls_getmode", [] { return ls_getmode(&byte, kArg); }},
        {"ls_setstate", [] { return ls_setstate(0, kArg); }},
        {"ls_getstate", [] { return ls_getstate(&byte, kArg); }},
        {"ls_setinttime", [] { return ls_setinttime(10000, kArg); }},
        {"ls_getinttime", [] { return ls_getinttime(&dword, kArg); }},
        {"ls_setadcconfig", [] { return ls_setadcconfig(0); }},
        {"ls_getadcconfig", [] { return ls_getadcconfig(&word); }},
        {"ls_setadcpga1", [] { return ls_setadcpga1(0); }},
        {"ls_getadcpga1", [] { return ls_getadcpga1(&word); }},
        {"ls_setadcoffset1", [] { return ls_setadcoffset1(0); }},
        {"ls_getadcoffset1", [] { return ls_getadcoffset1(&word); }},
        {"ls_getsensortype", [] { return ls_getsensortype(&word, &word); }},
        {"ls_getmcu2sensortype", [] { return ls_getmcu2sensortype(&word, kArg); }},
        {"ls_getsensorname", [] { return text(ls_getsensorname(1)); }},
        {"ls_getmcu1version", [] { return ls_getmcu1version(0); }},
        {"ls_getmcu2version", [] { return ls_getmcu2version(&word, kArg); }},
        {"ls_geterrorstring", [] { return text(ls_geterrorstring(0)); }},
    };
    return calls;
}

}  // namespace

Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(Call)

class TestSimulator : public QObject
{
    Q_OBJECT

    Watchdog watchdog{Watchdog::kRunLimit, "tst_simulator"};

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialiseRejects_data();
    void initialiseRejects();
    void devicesListed();
    void openCloseCodes_data();
    void openCloseCodes();
    void deviceCount_data();
    void deviceCount();
    void defaultsOnEveryOpen();
    void settingsReadBack_data();
    void settingsReadBack();
    void settingsRejected_data();
    void settingsRejected();
    void nullPointers_data();
    void nullPointers();
    void errorTexts();
    void errorTextPastTheTable_data();
    void errorTextPastTheTable();
    void lastResults();
    void traceFile_data();
    void traceFile();
    void sceneFromEnvironment_data();
    void sceneFromEnvironment();

    void freeRunningRate_data();
    void freeRunningRate();
    void oneShot_data();
    void oneShot();
    void triggerClock_data();
    void triggerClock();
    void stopAndOneShotSwitchEndLines();
    void readerPacedDelivery();
    void pipeOverflowKeepsOldest();
    void pipeWrapsInBursts_data();
    void pipeWrapsInBursts();
    void readCapacity_data();
    void readCapacity();

    void waitEndsOnDeviceGone_data();
    void waitEndsOnDeviceGone();
    void waitWithoutDevice();
    void unplugAndReplug();

    void gain_data();
    void gain();
    void offset_data();
    void offset();
    void fullScaleHalves();
    void exposureScales();
    void saturationAndClipping();
    void spectrumScene();
    void sameSeedSameLine();

    void renderPathsAgree_data();
    void renderPathsAgree();
    void renderRoundsHalfUp();
    void spectrumFirstLookOverTime_data();
    void spectrumFirstLookOverTime();
    void spectrumMoves_data();
    void spectrumMoves();
    void spectrumFollowsSeed();
    void spectrumLinesKeepTheirTime();
    void lampLinesWhereTheScaleSays_data();
    void lampLinesWhereTheScaleSays();
    void lampScaleHoldsForMinutes_data();
    void lampScaleHoldsForMinutes();
    void flatPatternIsTheDevices();
    void lightFallsOffTowardsTheEnds_data();
    void lightFallsOffTowardsTheEnds();
    void flatFieldStraightens_data();
    void flatFieldStraightens();

    void failureOnEveryEntryPoint_data();
    void failureOnEveryEntryPoint();
    void injectedFailureHasNoEffect();

    void concurrentUse();
};

void TestSimulator::initTestCase()
{
    // Before any successful initialisation: clear codes, and a wait that stops a reader.
    QCOMPARE(ls_opendevicebyindex(0), SIM_ERR_NOT_INITIALIZED);
    QCOMPARE(ls_closedevice(), SIM_ERR_NOT_INITIALIZED);
    uint16_t word = 0;
    QCOMPARE(ls_getadcpga1(&word), SIM_ERR_NOT_INITIALIZED);
    QCOMPARE(ls_enumdevices(), 0);
    QCOMPARE(ls_currentdeviceindex(), -1);
    QCOMPARE(ls_getproductname(0), "");
    QCOMPARE(ls_getmcu1version(0), uint16_t(0));
    const auto start = Clock::now();
    QCOMPARE(ls_waitforpipe(kLongWaitMs), SIM_ERR_DEVICE_GONE);
    QVERIFY(msSince(start) < kWoken.count());

    QCOMPARE(ls_initialize(kPipeBytes, kPacket, 32, 1, nullptr), 0u);
    QCOMPARE(ls_opendevicebyindex(0), SIM_ERR_NOT_INITIALIZED);  // a refused initialisation counts for nothing
    QVERIFY(initialise() != 0);
}

void TestSimulator::init()
{
    sim_reset(kSeed);
    QVERIFY(initialise() != 0);
}

void TestSimulator::cleanup() { sim_reset(kSeed); }

void TestSimulator::initialiseRejects_data()
{
    QTest::addColumn<uint32_t>("bytes");
    QTest::addColumn<uint32_t>("packet");
    QTest::addColumn<bool>("withAppId");
    QTest::newRow("packet length 0") << kPipeBytes << 0u << true;
    QTest::newRow("buffer below one packet") << kPacket - 1 << kPacket << true;
    QTest::newRow("no application id") << kPipeBytes << kPacket << false;
    QTest::newRow("pipe of more than 256 MB") << 0x80000000u << kPacket << true;
}

void TestSimulator::initialiseRejects()
{
    QFETCH(uint32_t, bytes);
    QFETCH(uint32_t, packet);
    QFETCH(bool, withAppId);
    QCOMPARE(ls_initialize(bytes, packet, 32, 1, withAppId ? "QZ_QUILLET" : nullptr), 0u);
    QCOMPARE(stats().pipe_capacity, kPipeLines);  // the earlier pipe stays
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
}

void TestSimulator::devicesListed()
{
    QCOMPARE(ls_enumdevices(), 2);
    QCOMPARE(ls_getproductname(0), "LineCam-2048 SIM");
    QCOMPARE(ls_getproductname(1), "LineCam-2048 SIM");
    QCOMPARE(ls_getserialnumber(0), "SIM-000001");
    QCOMPARE(ls_getserialnumber(1), "SIM-000002");
    QCOMPARE(ls_getserialnumber(2), "");
    QCOMPARE(ls_getproductname(-1), "");
    QCOMPARE(ls_currentdeviceindex(), -1);

    QCOMPARE(ls_opendevicebyindex(1), SIM_OK);
    QCOMPARE(ls_currentdeviceindex(), 1);
    QCOMPARE(ls_getmcu1version(1), uint16_t(0x0105));
    QCOMPARE(ls_getmcu1version(0), uint16_t(0));  // not open: no answer
    QCOMPARE(ls_getmcu1version(-1), uint16_t(0));
    uint16_t version = 0;
    QCOMPARE(ls_getmcu2version(&version, kArg), SIM_OK);
    QCOMPARE(version, uint16_t(0x0203));

    uint16_t type = 0, pixels = 0, boardType = 0;
    QCOMPARE(ls_getsensortype(&type, &pixels), SIM_OK);
    QCOMPARE(pixels, uint16_t(kPixels));
    QCOMPARE(ls_getmcu2sensortype(&boardType, kArg), SIM_OK);
    QCOMPARE(boardType, type);
    const std::string known = ls_getsensorname(type);
    const std::string unknown = ls_getsensorname(static_cast<uint16_t>(type + 1));
    QVERIFY(!known.empty() && !unknown.empty());
    QVERIFY(known != unknown);

    QCOMPARE(ls_closedevice(), SIM_OK);
    QCOMPARE(ls_currentdeviceindex(), -1);
    QCOMPARE(ls_getmcu1version(1), uint16_t(0));
}

void TestSimulator::openCloseCodes_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<Call>("call");
    QTest::addColumn<uint32_t>("expected");
    QTest::newRow("index -1") << false << Call([] { return ls_opendevicebyindex(-1); }) << SIM_ERR_BAD_INDEX;
    QTest::newRow("index past the list") << false << Call([] { return ls_opendevicebyindex(2); }) << SIM_ERR_BAD_INDEX;
    QTest::newRow("other device while one is open")
        << true << Call([] { return ls_opendevicebyindex(1); }) << SIM_ERR_BUSY;
    QTest::newRow("same device again") << true << Call([] { return ls_opendevicebyindex(0); }) << SIM_ERR_BUSY;
    QTest::newRow("close with none open") << false << Call(ls_closedevice) << SIM_ERR_NO_DEVICE;
}

void TestSimulator::openCloseCodes()
{
    QFETCH(bool, openFirst);
    QFETCH(Call, call);
    QFETCH(uint32_t, expected);
    if (openFirst)
        QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(call(), expected);
    QCOMPARE(ls_currentdeviceindex(), openFirst ? 0 : -1);
}

void TestSimulator::deviceCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<uint32_t>("expected");
    QTest::addColumn<int>("listed");
    QTest::newRow("none") << 0 << SIM_OK << 0;
    QTest::newRow("one") << 1 << SIM_OK << 1;
    QTest::newRow("a thousand") << 1000 << SIM_OK << 1000;
    QTest::newRow("negative") << -1 << SIM_ERR_BAD_ARGUMENT << 2;
    QTest::newRow("too many") << 1001 << SIM_ERR_BAD_ARGUMENT << 2;
}

void TestSimulator::deviceCount()
{
    QFETCH(int, count);
    QFETCH(uint32_t, expected);
    QFETCH(int, listed);
    QCOMPARE(sim_set_device_count(count), expected);
    QCOMPARE(ls_enumdevices(), listed);
    if (listed == 0) {
        QCOMPARE(ls_opendevicebyindex(0), SIM_ERR_BAD_INDEX);
        return;
    }
    QCOMPARE(ls_getserialnumber(listed - 1), qPrintable(QString::asprintf("SIM-%06d", listed)));
    QCOMPARE(ls_opendevicebyindex(listed - 1), SIM_OK);
    QCOMPARE(ls_currentdeviceindex(), listed - 1);
}

void TestSimulator::defaultsOnEveryOpen()
{
    const std::pair<Setting, uint32_t> defaults[] = {
        {Setting::Mode, kFreeRunning}, {Setting::State, 0}, {Setting::Exposure, 10000},
        {Setting::AdcConfig, 0},       {Setting::Gain, 0},  {Setting::Offset, 0},
    };
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    for (const auto &[setting, value] : defaults)
        QCOMPARE(readSetting(setting), value);
    QCOMPARE(writeSetting(Setting::Mode, kTrigger), SIM_OK);
    QCOMPARE(writeSetting(Setting::Exposure, 500), SIM_OK);
    QCOMPARE(writeSetting(Setting::AdcConfig, 128), SIM_OK);
    QCOMPARE(writeSetting(Setting::Gain, 40), SIM_OK);
    QCOMPARE(writeSetting(Setting::Offset, 300), SIM_OK);
    QCOMPARE(writeSetting(Setting::State, 1), SIM_OK);
    QCOMPARE(ls_closedevice(), SIM_OK);

    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    for (const auto &[setting, value] : defaults)
        QCOMPARE(readSetting(setting), value);
}

void TestSimulator::settingsReadBack_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<uint32_t>("value");
    QTest::newRow("mode one-shot") << Setting::Mode << 0u;
    QTest::newRow("mode trigger") << Setting::Mode << 1u;
    QTest::newRow("state running") << Setting::State << 1u;
    QTest::newRow("exposure 0") << Setting::Exposure << 0u;
    QTest::newRow("exposure 10 s") << Setting::Exposure << 10000000u;
    QTest::newRow("full scale 4 V") << Setting::AdcConfig << 128u;
    QTest::newRow("gain 63") << Setting::Gain << 63u;
    QTest::newRow("offset +255") << Setting::Offset << 255u;
    QTest::newRow("offset -0") << Setting::Offset << 256u;
    QTest::newRow("offset -255") << Setting::Offset << 511u;
}

void TestSimulator::settingsReadBack()
{
    QFETCH(Setting, setting);
    QFETCH(uint32_t, value);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(writeSetting(setting, value), SIM_OK);
    QCOMPARE(readSetting(setting), value);
}

void TestSimulator::settingsRejected_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<uint32_t>("value");
    QTest::newRow("mode 3") << Setting::Mode << 3u;
    QTest::newRow("mode 6") << Setting::Mode << 6u;
    QTest::newRow("state 2") << Setting::State << 2u;
    QTest::newRow("exposure above 10 s") << Setting::Exposure << 10000001u;
    QTest::newRow("exposure -1") << Setting::Exposure << 0xFFFFFFFFu;
    QTest::newRow("full scale bit 0") << Setting::AdcConfig << 1u;
    QTest::newRow("full scale bit 8") << Setting::AdcConfig << 256u;
    QTest::newRow("full scale with bit 8") << Setting::AdcConfig << 384u;
    QTest::newRow("gain 64") << Setting::Gain << 64u;
    QTest::newRow("offset bit 9") << Setting::Offset << 512u;
    QTest::newRow("offset 0xFFFF") << Setting::Offset << 0xFFFFu;
}

void TestSimulator::settingsRejected()
{
    QFETCH(Setting, setting);
    QFETCH(uint32_t, value);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    const uint32_t before = readSetting(setting);
    QCOMPARE(writeSetting(setting, value), SIM_ERR_BAD_ARGUMENT);
    QCOMPARE(readSetting(setting), before);
    QCOMPARE(ls_closedevice(), SIM_OK);
    QCOMPARE(writeSetting(setting, value), SIM_ERR_NO_DEVICE);
}

void TestSimulator::nullPointers_data()
{
    QTest::addColumn<Call>("call");
    QTest::newRow("getmode") << Call([] { return ls_getmode(nullptr, kArg); });
    QTest::newRow("getstate") << Call([] { return ls_getstate(nullptr, kArg); });
    QTest::newRow("getinttime") << Call([] { return ls_getinttime(nullptr, kArg); });
    QTest::newRow("getadcconfig") << Call([] { return ls_getadcconfig(nullptr); });
    QTest::newRow("getadcpga1") << Call([] { return ls_getadcpga1(nullptr); });
    QTest::newRow("getadcoffset1") << Call([] { return ls_getadcoffset1(nullptr); });
    QTest::newRow("getsensortype type") << Call([] {
        uint16_t pixels = 0;
        return ls_getsensortype(nullptr, &pixels);
    });
    QTest::newRow("getsensortype pixels") << Call([] {
        uint16_t type = 0;
        return ls_getsensortype(&type, nullptr);
    });
    QTest::newRow("getmcu2sensortype") << Call([] { return ls_getmcu2sensortype(nullptr, kArg); });
    QTest::newRow("getmcu2version") << Call([] { return ls_getmcu2version(nullptr, kArg); });
    QTest::newRow("getpipe buffer") << Call([] {
        uint32_t bytes = 0;
        return ls_getpipe(nullptr, kPacket, &bytes);
    });
    QTest::newRow("getpipe bytes") << Call([] {
        static uint16_t line[kPixels];
        return ls_getpipe(line, kPacket, nullptr);
    });
    QTest::newRow("sim_get_stats") << Call([] { return sim_get_stats(nullptr); });
    QTest::newRow("sim_fail_next") << Call([] { return sim_fail_next(nullptr, 1, 1); });
    QTest::newRow("sim_last_result name") << Call([] {
        sim_last_call last{};
        return sim_last_result(nullptr, &last);
    });
    QTest::newRow("sim_last_result record") << Call([] { return sim_last_result("ls_getpipe", nullptr); });
}

void TestSimulator::nullPointers()
{
    QFETCH(Call, call);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);  // a line would be there to read
    QCOMPARE(ls_waitforpipe(kWaitMs), SIM_OK);
    QCOMPARE(call(), SIM_ERR_NULL_POINTER);
}

void TestSimulator::errorTexts()
{
    std::vector<std::string> texts;
    for (uint32_t code = SIM_OK; code <= SIM_ERR_NO_MEMORY; ++code) {
        const char *t = ls_geterrorstring(code);
        QVERIFY(t && *t);
        texts.emplace_back(t);
    }
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    QVERIFY2(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "two codes share a text");

    const char *unknown = ls_geterrorstring(4242);
    QVERIFY(unknown && std::strstr(unknown, "4242"));
    const char *timeout = ls_geterrorstring(SIM_ERR_TIMEOUT);
    for (uint32_t code = 5000; code < 5100; ++code)
        QVERIFY(ls_geterrorstring(code));
    // Texts stay valid after later calls.
    QVERIFY(std::strstr(unknown, "4242"));
    QCOMPARE(std::string(timeout), texts[SIM_ERR_TIMEOUT]);
}

void TestSimulator::errorTextPastTheTable_data()
{
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("last in the table") << SIM_ERR_NO_MEMORY << QByteArray("OUT OF MEMORY");
    QTest::newRow("first past the table") << SIM_ERR_NO_MEMORY + 1 << QByteArray("UNKNOWN ERROR CODE 12");
    QTest::newRow("sign bit") << 0x80000000u << QByteArray("UNKNOWN ERROR CODE 2147483648");
    QTest::newRow("all ones") << 0xFFFFFFFFu << QByteArray("UNKNOWN ERROR CODE 4294967295");
}

void TestSimulator::errorTextPastTheTable()
{
    QFETCH(uint32_t, code);
    QFETCH(QByteArray, text);
    const char *shown = ls_geterrorstring(code);
    QVERIFY(shown);
    QCOMPARE(QByteArray(shown), text);
}

// What each call really returned, as the control interface tells it.
void TestSimulator::lastResults()
{
    sim_last_call last{1, 1};
    QCOMPARE(sim_last_result("ls_setmode", &last), SIM_OK);
    QCOMPARE(last.calls, 0u);  // since the reset in init()
    QCOMPARE(last.result, 0);

    QCOMPARE(ls_setmode(kTrigger, kArg), SIM_ERR_NO_DEVICE);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setmode(kTrigger, kArg), SIM_OK);
    QCOMPARE(sim_last_result("ls_setmode", &last), SIM_OK);
    QCOMPARE(last.calls, 2u);
    QCOMPARE(last.result, 0);

    // Every code keeps its full width; an index keeps its sign; a text reads as 1, null as 0.
    QCOMPARE(sim_fail_next("ls_setadcpga1", 0xFFFFFFFFu, 1), SIM_OK);
    QCOMPARE(ls_setadcpga1(1), 0xFFFFFFFFu);
    QCOMPARE(sim_last_result("ls_setadcpga1", &last), SIM_OK);
    QCOMPARE(last.result, int64_t(0xFFFFFFFFu));
    QCOMPARE(ls_closedevice(), SIM_OK);
    QCOMPARE(ls_currentdeviceindex(), -1);
    QCOMPARE(sim_last_result("ls_currentdeviceindex", &last), SIM_OK);
    QCOMPARE(last.result, -1);
    QVERIFY(ls_geterrorstring(SIM_ERR_TIMEOUT));
    QCOMPARE(sim_last_result("ls_geterrorstring", &last), SIM_OK);
    QCOMPARE(last.result, 1);
    QCOMPARE(sim_fail_next("ls_geterrorstring", 1, 1), SIM_OK);
    QVERIFY(!ls_geterrorstring(SIM_ERR_TIMEOUT));
    QCOMPARE(sim_last_result("ls_geterrorstring", &last), SIM_OK);
    QCOMPARE(last.result, 0);

    QCOMPARE(sim_last_result("ls_nosuchcall", &last), SIM_ERR_BAD_ARGUMENT);
    QCOMPARE(sim_last_result("sim_reset", &last), SIM_ERR_BAD_ARGUMENT);
    sim_reset(kSeed);
    QCOMPARE(sim_last_result("ls_geterrorstring", &last), SIM_OK);
    QCOMPARE(last.calls, 0u);
}

void TestSimulator::freeRunningRate_data()
{
    QTest::addColumn<double>("minPeriodUs");
    QTest::addColumn<uint32_t>("exposureUs");
    QTest::addColumn<double>("linesPerSecond");
    QTest::newRow("minimum period rules") << 1000.0 << 200u << 1000.0;
    QTest::newRow("exposure rules") << 210.0 << 4000u << 250.0;
}

void TestSimulator::freeRunningRate()
{
    QFETCH(double, minPeriodUs);
    QFETCH(uint32_t, exposureUs);
    QFETCH(double, linesPerSecond);
    QCOMPARE(sim_set_scene(SIM_SCENE_COUNTER), SIM_OK);
    QCOMPARE(sim_set_min_line_period_us(minPeriodUs), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setinttime(exposureUs, kArg), SIM_OK);
    const auto start = Clock::now();
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    const std::vector<uint32_t> sequences = readFor(600ms);
    const double rate = sequences.size() / (msSince(start) / 1000.0);
    QVERIFY2(rate > 0.7 * linesPerSecond && rate < 1.3 * linesPerSecond, qPrintable(QString::number(rate)));
    QVERIFY(consecutiveFromZero(sequences));
    QCOMPARE(stats().lines_dropped, 0u);
}

void TestSimulator::oneShot_data()
{
    QTest::addColumn<uint32_t>("exposureUs");
    QTest::newRow("30 ms") << 30000u;
    QTest::newRow("zero exposure") << 0u;
}

void TestSimulator::oneShot()
{
    QFETCH(uint32_t, exposureUs);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setmode(kOneShot, kArg), SIM_OK);
    QCOMPARE(ls_setinttime(exposureUs, kArg), SIM_OK);
    for (int shot = 0; shot < 2; ++shot) {
        const auto start = Clock::now();
        QCOMPARE(ls_setstate(1, kArg), SIM_OK);
        QCOMPARE(ls_waitforpipe(kWaitMs), SIM_OK);
        const double ms = msSince(start);
        QVERIFY2(ms >= exposureUs / 1000.0 - 1.0, qPrintable(QString::number(ms)));
        Line line(kPixels);
        uint32_t bytes = 0;
        QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_OK);
        QCOMPARE(bytes, kPacket);
        uint8_t state = 1;
        QCOMPARE(ls_getstate(&state, kArg), SIM_OK);
        QCOMPARE(state, uint8_t(0));  // stopped by itself
        QCOMPARE(ls_waitforpipe(100), SIM_ERR_TIMEOUT);
        QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_ERR_NO_LINE);
    }
    QCOMPARE(stats().lines_produced, 2u);
}

void TestSimulator::triggerClock_data()
{
    QTest::addColumn<double>("rateHz");  // < 0: the default clock
    QTest::addColumn<uint32_t>("exposureUs");
    QTest::addColumn<double>("linesPerSecond");
    QTest::addColumn<double>("missedPerLine");
    QTest::newRow("default clock") << -1.0 << 10000u << 25.0 << 0.0;
    QTest::newRow("line shorter than a pulse") << 100.0 << 1000u << 100.0 << 0.0;
    QTest::newRow("line spans two more pulses") << 200.0 << 12000u << 200.0 / 3 << 2.0;
    QTest::newRow("clock stopped") << 0.0 << 1000u << 0.0 << 0.0;
}

void TestSimulator::triggerClock()
{
    QFETCH(double, rateHz);
    QFETCH(uint32_t, exposureUs);
    QFETCH(double, linesPerSecond);
    QFETCH(double, missedPerLine);
    if (rateHz >= 0)
        QCOMPARE(sim_set_trigger_rate_hz(rateHz), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setmode(kTrigger, kArg), SIM_OK);
    QCOMPARE(ls_setinttime(exposureUs, kArg), SIM_OK);
    const auto start = Clock::now();
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    const size_t lines = readFor(800ms).size();
    const double expected = linesPerSecond * msSince(start) / 1000.0;
    QVERIFY2(lines >= 0.7 * expected - 1 && lines <= 1.3 * expected + 1, qPrintable(QString::number(lines)));
    const sim_stats s = stats();
    QVERIFY(s.triggers_missed >= (missedPerLine - 0.5) * s.lines_produced);
    QVERIFY(s.triggers_missed <= (missedPerLine + 0.5) * s.lines_produced);
}

void TestSimulator::stopAndOneShotSwitchEndLines()
{
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setinttime(1000, kArg), SIM_OK);
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    QVERIFY(!readFor(50ms).empty());
    QCOMPARE(ls_setstate(0, kArg), SIM_OK);
    readFor(10ms);  // what was in the pipe
    QVERIFY(readFor(100ms).empty());

    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    QVERIFY(!readFor(50ms).empty());
    // The window shows "Start" after choosing one-shot: the camera must agree.
    QCOMPARE(ls_setmode(kOneShot, kArg), SIM_OK);
    uint8_t state = 1;
    QCOMPARE(ls_getstate(&state, kArg), SIM_OK);
    QCOMPARE(state, uint8_t(0));
    readFor(10ms);
    QVERIFY(readFor(100ms).empty());
}

void TestSimulator::readerPacedDelivery()
{
    QCOMPARE(sim_set_scene(SIM_SCENE_COUNTER), SIM_OK);
    QCOMPARE(sim_set_min_line_period_us(0), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);  // exposure stays 10 ms: it does not pace
    Line line(kPixels);
    for (uint32_t i = 0; i < 5000; ++i) {
        uint32_t bytes = 0;
        QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_OK);
        QCOMPARE(sequenceOf(line), i);
    }
    QCOMPARE(ls_waitforpipe(kWaitMs), SIM_OK);
    const sim_stats s = stats();
    QCOMPARE(s.lines_produced, 5000u);
    QCOMPARE(s.lines_delivered, 5000u);
    QCOMPARE(s.lines_dropped, 0u);
}

void TestSimulator::pipeOverflowKeepsOldest()
{
    constexpr uint32_t kLines = 4;
    QVERIFY(streamIntoPipeOf(kLines));
    std::this_thread::sleep_for(50ms);  // about 500 lines come while nobody reads

    const sim_stats full = stats();
    QCOMPARE(full.pipe_capacity, kLines);
    QCOMPARE(full.lines_queued, kLines);
    QVERIFY(full.lines_dropped >= 250);
    QCOMPARE(full.lines_produced, full.lines_dropped + kLines);

    Line line(kPixels);
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < kLines; ++i) {
        QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_OK);
        QCOMPARE(sequenceOf(line), i);
    }
    // The next line tells the reader how many it lost.
    QCOMPARE(ls_waitforpipe(kWaitMs), SIM_OK);
    QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_OK);
    QVERIFY(sequenceOf(line) >= full.lines_produced);
}

void TestSimulator::pipeWrapsInBursts_data()
{
    QTest::addColumn<uint32_t>("pipeLines");
    QTest::newRow("one line") << 1u;
    QTest::newRow("three lines") << 3u;
    QTest::newRow("eight lines") << 8u;
}

// A small pipe that overflows again and again, read in between by a
// different number of lines each time, so that its oldest line stands at
// every slot and what it holds runs across its end: the lines come out
// oldest first, every number the camera used up was either read or counted
// as dropped, and nothing is read or written outside the ring
// (AddressSanitizer watches).
void TestSimulator::pipeWrapsInBursts()
{
    QFETCH(uint32_t, pipeLines);
    QVERIFY(streamIntoPipeOf(pipeLines));

    std::vector<uint32_t> read;
    Line line(kPixels);
    uint32_t bytes = 0;
    const uint32_t bursts = 3 * pipeLines + 2;
    for (uint32_t burst = 0; burst < bursts; ++burst) {
        // Until the pipe is full and has lost a line since the last burst.
        const uint64_t droppedBefore = stats().lines_dropped;
        const auto deadline = Clock::now() + kWoken;
        while (stats().lines_queued < pipeLines || stats().lines_dropped == droppedBefore) {
            QVERIFY2(Clock::now() < deadline, "the pipe did not fill");
            std::this_thread::sleep_for(1ms);
        }
        const uint32_t take = 1 + burst % pipeLines;
        for (uint32_t i = 0; i < take; ++i) {
            QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_OK);
            QCOMPARE(bytes, kPacket);
            read.push_back(sequenceOf(line));
        }
    }
    QCOMPARE(ls_setstate(0, kArg), SIM_OK);
    while (ls_getpipe(line.data(), kPacket, &bytes) == SIM_OK)
        read.push_back(sequenceOf(line));

    const sim_stats s = stats();
    QCOMPARE(s.pipe_capacity, pipeLines);
    QCOMPARE(s.lines_queued, 0u);
    QCOMPARE(s.lines_delivered, uint64_t(read.size()));
    QVERIFY(s.lines_dropped >= bursts);
    QCOMPARE(s.lines_produced, s.lines_delivered + s.lines_dropped);
    QCOMPARE(read.front(), 0u);
    for (size_t i = 1; i < read.size(); ++i)
        QVERIFY2(read[i] > read[i - 1], qPrintable(QStringLiteral("line %1 came after line %2").arg(read[i]).arg(read[i - 1])));
    QVERIFY(read.back() < s.lines_produced);
    // The lost lines used up their numbers: the next one made is numbered after them all.
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    QCOMPARE(ls_waitforpipe(kWaitMs), SIM_OK);
    QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_OK);
    QCOMPARE(uint64_t(sequenceOf(line)), s.lines_produced);
}

void TestSimulator::readCapacity_data()
{
    QTest::addColumn<uint32_t>("capacity");
    QTest::addColumn<uint32_t>("expected");  // bytes, or a code when no line is read
    QTest::addColumn<bool>("read");
    QTest::newRow("one line") << kPacket << kPacket << true;
    QTest::newRow("larger buffer") << 2 * kPacket << kPacket << true;
    QTest::newRow("part of a line") << 100u << 100u << true;
    QTest::newRow("odd byte count") << 3u << 3u << true;
    QTest::newRow("no room") << 0u << SIM_ERR_BAD_ARGUMENT << false;
}

void TestSimulator::readCapacity()
{
    QFETCH(uint32_t, capacity);
    QFETCH(uint32_t, expected);
    QFETCH(bool, read);
    QCOMPARE(sim_set_scene(SIM_SCENE_COUNTER), SIM_OK);
    QCOMPARE(sim_set_min_line_period_us(0), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    constexpr unsigned char kUntouched = 0xEE;
    std::vector<unsigned char> buffer(2 * kPacket + 8, kUntouched);
    uint32_t bytes = 12345;
    const uint32_t code = ls_getpipe(buffer.data(), capacity, &bytes);
    if (!read) {
        QCOMPARE(code, expected);
        QCOMPARE(bytes, 12345u);
        return;
    }
    QCOMPARE(code, SIM_OK);
    QCOMPARE(bytes, expected);
    QCOMPARE(buffer[expected], kUntouched);  // nothing written past it
    Line line(kPixels);
    QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_OK);
    QCOMPARE(sequenceOf(line), 1u);  // the partly read line was used up
}

void TestSimulator::waitEndsOnDeviceGone_data()
{
    QTest::addColumn<Call>("action");
    QTest::newRow("close") << Call(ls_closedevice);
    QTest::newRow("unplug") << Call(sim_unplug);
    QTest::newRow("reset") << Call([] {
        sim_reset(kSeed);
        return SIM_OK;
    });
    QTest::newRow("device count") << Call([] { return sim_set_device_count(3); });
    QTest::newRow("close while running") << Call([] {
        ls_setinttime(200000, kArg);  // a line every 200 ms: the reader waits
        ls_setstate(1, kArg);
        std::this_thread::sleep_for(30ms);
        return ls_closedevice();
    });
}

void TestSimulator::waitEndsOnDeviceGone()
{
    QFETCH(Call, action);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    Reader reader(kLongWaitMs);
    std::this_thread::sleep_for(50ms);  // into its wait
    QVERIFY(!reader.endsWithin(0ms));
    const auto actedAt = Clock::now();
    QCOMPARE(action(), SIM_OK);
    QVERIFY(reader.endsWithin(kWoken));
    QVERIFY(reader.endedAt() >= actedAt);
    QCOMPARE(reader.strayWaits(), 0);  // the wait under way ended with 6, not with another code
}

void TestSimulator::waitWithoutDevice()
{
    // A reader started and closed at once ends at once, also when close comes first.
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_closedevice(), SIM_OK);
    Reader reader(kLongWaitMs);
    QVERIFY(reader.endsWithin(kWoken));
    QCOMPARE(reader.strayWaits(), 0);
}

void TestSimulator::unplugAndReplug()
{
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    QCOMPARE(ls_waitforpipe(kWaitMs), SIM_OK);
    QCOMPARE(sim_unplug(), SIM_OK);

    Line line(kPixels);
    uint32_t bytes = 0;
    QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_ERR_DEVICE_REMOVED);  // its lines went with it
    QCOMPARE(ls_waitforpipe(kWaitMs), SIM_ERR_DEVICE_GONE);
    QCOMPARE(ls_setadcpga1(1), SIM_ERR_DEVICE_REMOVED);
    QCOMPARE(readSetting(Setting::Gain), ~0u);
    QCOMPARE(ls_getmcu1version(0), uint16_t(0));
    QCOMPARE(ls_currentdeviceindex(), 0);  // still to be closed
    QCOMPARE(sim_unplug(), SIM_ERR_NO_DEVICE);
    QCOMPARE(ls_opendevicebyindex(1), SIM_ERR_BUSY);
    QCOMPARE(ls_closedevice(), SIM_OK);
    QCOMPARE(ls_currentdeviceindex(), -1);

    QCOMPARE(ls_opendevicebyindex(0), SIM_ERR_DEVICE_REMOVED);  // the list from before
    QCOMPARE(ls_enumdevices(), 1);
    QCOMPARE(ls_getserialnumber(0), "SIM-000002");
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_closedevice(), SIM_OK);

    QCOMPARE(sim_replug(), SIM_OK);
    QCOMPARE(ls_enumdevices(), 2);
    QCOMPARE(ls_getserialnumber(0), "SIM-000001");
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    QCOMPARE(ls_waitforpipe(kWaitMs), SIM_OK);
}

void TestSimulator::gain_data()
{
    QTest::addColumn<uint16_t>("code");
    QTest::addColumn<double>("voltsPerVolt");
    QTest::newRow("code 1") << uint16_t(1) << 1.0134;
    QTest::newRow("code 32") << uint16_t(32) << 1.7339;
    QTest::newRow("code 63") << uint16_t(63) << 6.0;
}

void TestSimulator::gain()
{
    QFETCH(uint16_t, code);
    QFETCH(double, voltsPerVolt);
    QCOMPARE(sim_set_scene(SIM_SCENE_FLAT), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    const double unity = meanOf(oneShotLine());
    QCOMPARE(ls_setadcpga1(code), SIM_OK);
    const double ratio = meanOf(oneShotLine()) / unity;
    QVERIFY2(std::abs(ratio / voltsPerVolt - 1.0) < 0.005, qPrintable(QString::number(ratio)));
}

void TestSimulator::offset_data()
{
    QTest::addColumn<uint16_t>("code");
    QTest::addColumn<uint16_t>("gainCode");
    QTest::addColumn<double>("countsShift");  // offset volts x gain / 2 V x 65535
    QTest::newRow("+120 mV") << uint16_t(100) << uint16_t(0) << 0.120 / 2 * 65535;
    QTest::newRow("-6 mV") << uint16_t(256 + 5) << uint16_t(0) << -0.006 / 2 * 65535;
    QTest::newRow("+12 mV before a gain of 6") << uint16_t(10) << uint16_t(63) << 6 * 0.012 / 2 * 65535;
}

void TestSimulator::offset()
{
    QFETCH(uint16_t, code);
    QFETCH(uint16_t, gainCode);
    QFETCH(double, countsShift);
    QCOMPARE(sim_set_scene(SIM_SCENE_DARK), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setadcpga1(gainCode), SIM_OK);
    const double before = meanOf(oneShotLine());
    QCOMPARE(ls_setadcoffset1(code), SIM_OK);
    const double shift = meanOf(oneShotLine()) - before;
    QVERIFY2(std::abs(shift - countsShift) < 0.01 * std::abs(countsShift) + 3, qPrintable(QString::number(shift)));
}

void TestSimulator::fullScaleHalves()
{
    QCOMPARE(sim_set_scene(SIM_SCENE_FLAT), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    const double twoVolts = meanOf(oneShotLine());
    QCOMPARE(ls_setadcconfig(128), SIM_OK);
    const double ratio = meanOf(oneShotLine()) / twoVolts;
    QVERIFY2(std::abs(ratio - 0.5) < 0.005, qPrintable(QString::number(ratio)));
}

void TestSimulator::exposureScales()
{
    QCOMPARE(sim_set_scene(SIM_SCENE_FLAT), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setinttime(0, kArg), SIM_OK);
    const double none = meanOf(oneShotLine());
    QCOMPARE(ls_setinttime(10000, kArg), SIM_OK);
    const double tenMs = meanOf(oneShotLine()) - none;
    QCOMPARE(ls_setinttime(20000, kArg), SIM_OK);
    const double twentyMs = meanOf(oneShotLine()) - none;
    QVERIFY(tenMs > 1000);
    QVERIFY2(std::abs(twentyMs / tenMs - 2.0) < 0.02, qPrintable(QString::number(twentyMs / tenMs)));

    // In the dark the signal still grows with exposure: 5 % of full well (2 V) a second.
    QCOMPARE(sim_set_scene(SIM_SCENE_DARK), SIM_OK);
    QCOMPARE(ls_setinttime(10000, kArg), SIM_OK);
    const double darkShort = meanOf(oneShotLine());
    QCOMPARE(ls_setinttime(1000000, kArg), SIM_OK);
    const double darkGrowth = meanOf(oneShotLine()) - darkShort;
    const double expected = 0.1 * 0.99 / 2 * 65535;
    QVERIFY2(std::abs(darkGrowth / expected - 1.0) < 0.05, qPrintable(QString::number(darkGrowth)));
}

void TestSimulator::saturationAndClipping()
{
    QCOMPARE(sim_set_scene(SIM_SCENE_FLAT), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setinttime(1000000, kArg), SIM_OK);
    QCOMPARE(ls_setadcpga1(63), SIM_OK);
    const Line bright = oneShotLine();
    QCOMPARE(bright.size(), size_t(kPixels));
    QVERIFY(std::all_of(bright.begin(), bright.end(), [](uint16_t v) { return v == 65535; }));

    QCOMPARE(sim_set_scene(SIM_SCENE_DARK), SIM_OK);
    QCOMPARE(ls_setadcpga1(0), SIM_OK);
    QCOMPARE(ls_setinttime(10000, kArg), SIM_OK);
    QCOMPARE(ls_setadcoffset1(256 + 250), SIM_OK);  // -300 mV
    const Line black = oneShotLine();
    QCOMPARE(black.size(), size_t(kPixels));
    QVERIFY(std::all_of(black.begin(), black.end(), [](uint16_t v) { return v == 0; }));
}

void TestSimulator::spectrumScene()
{
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(sim_set_scene(SIM_SCENE_FLAT), SIM_OK);
    QCOMPARE(ls_setinttime(1000000, kArg), SIM_OK);
    const Line full = oneShotLine();  // every pixel at full well
    const double fullWell = *std::max_element(full.begin(), full.end());

    QCOMPARE(sim_set_scene(SIM_SCENE_SPECTRUM), SIM_OK);
    QCOMPARE(ls_setinttime(50000, kArg), SIM_OK);
    const Line longer = oneShotLine();
    QCOMPARE(longer.size(), size_t(kPixels));
    // At 50 ms the strongest line fills its pixels.
    QCOMPARE(*std::max_element(longer.begin(), longer.end()), uint16_t(fullWell));

    // At the start-up settings (10 ms, gain 1, offset 0, 2 V) the strongest
    // line, mercury 546 nm near pixel 620, reaches 50 to 80 % of full scale.
    QCOMPARE(ls_setinttime(10000, kArg), SIM_OK);
    const Line line = oneShotLine();
    QCOMPARE(line.size(), size_t(kPixels));
    const auto peak = std::max_element(line.begin(), line.end());
    const int peakPixel = static_cast<int>(peak - line.begin());
    QVERIFY2(peakPixel > 610 && peakPixel < 632, qPrintable(QString::number(peakPixel)));
    QVERIFY2(*peak > 0.5 * 65535 && *peak < 0.8 * 65535, qPrintable(QString::number(*peak)));
    // A narrow line: 2 to 4 pixels above half its height over the ground next to it.
    const double ground = line[peakPixel - 12];
    const double half = ground + (*peak - ground) / 2;
    const auto wide = std::count_if(line.begin() + peakPixel - 8, line.begin() + peakPixel + 9,
                                    [half](uint16_t v) { return v > half; });
    QVERIFY2(wide >= 2 && wide <= 4, qPrintable(QString::number(wide)));
    // At 50 ms the continuum under the lines still stays below 10 % of full scale.
    Line sorted = longer;
    std::nth_element(sorted.begin(), sorted.begin() + kPixels / 2, sorted.end());
    QVERIFY(sorted[kPixels / 2] < 0.1 * 65535);
}

void TestSimulator::sameSeedSameLine()
{
    auto lineWithSeed = [](uint64_t seed) {
        sim_reset(seed);
        ls_opendevicebyindex(0);
        sim_set_scene(SIM_SCENE_FLAT);
        Line first = oneShotLine();
        Line second = oneShotLine();
        ls_closedevice();
        return std::pair(first, second);
    };
    const auto a = lineWithSeed(7);
    const auto b = lineWithSeed(7);
    const auto c = lineWithSeed(8);
    QCOMPARE(a.first.size(), size_t(kPixels));
    QVERIFY(a == b);
    QVERIFY(a.first != a.second);  // temporal noise
    QVERIFY(a.first != c.first);
}

namespace {

constexpr double kFullScale = 65535;

// The scene's own code, without the library's clock: a model at any moment of
// a device's life, in steps of the scene's time since the open.
struct SceneFixture {
    explicit SceneFixture(uint64_t seed, uint64_t device = 0) : sensor(seed, device)
    {
        noise.fill(sim::streamSeed(seed, sim::Stream::NoiseTable, 0));
    }
    const sim::LineModel &at(double seconds, sim::Scene scene = sim::Scene::Spectrum)
    {
        const auto ns = static_cast<int64_t>(seconds * 1e9);
        sensor.build(model, scene, settings, sim::Sensor::driftStep(scene, ns));
        return model;
    }
    Line render(uint32_t noiseOffset, sim::RenderPath path) const
    {
        Line line(kPixels);
        sim::renderLine(model, noise.at(noiseOffset), line.data(), path);
        return line;
    }

    sim::Sensor sensor;
    sim::NoiseTable noise;
    sim::AnalogSettings settings;  // the start-up settings unless a test sets others
    sim::LineModel model;
};

// Where the narrow lamp lines are, whatever broad light lies under them.
std::vector<double> narrowPart(const sim::LineModel &model)
{
    constexpr int kSide = 4;
    std::vector<double> narrow(kPixels, 0.0);
    for (int px = kSide; px < kPixels - kSide; ++px)
        narrow[px] = model.mean[px] - (model.mean[px - kSide] + model.mean[px + kSide]) / 2;
    return narrow;
}

int brightestIn(const std::vector<double> &values, int first, int last)
{
    return static_cast<int>(std::max_element(values.begin() + first, values.begin() + last + 1) - values.begin());
}

// The README's table of the lamp's lines, nm.
constexpr double kTableNm[] = {365.02, 404.66, 407.78, 435.83, 546.07, 576.96, 579.07, 696.54,
                               706.72, 727.29, 738.40, 750.39, 763.51, 772.38, 794.82, 800.62,
                               811.53, 826.45, 842.46, 852.14, 866.79, 912.30, 922.45};

// A lamp line's centre as Find peaks takes it: the top pixel near `pixel`,
// and the vertex of the parabola through the logarithms of it and its two
// neighbours above the base, the higher of the lowest points within 8 pixels
// on either side.
double centreNear(const std::vector<double> &line, double pixel)
{
    constexpr int kBaseReach = 8;
    const int guess = static_cast<int>(std::lround(pixel));
    int top = guess;
    for (int px = guess - 2; px <= guess + 2; ++px)
        top = line[px] > line[top] ? px : top;
    double left = line[top], right = line[top];
    for (int k = 1; k <= kBaseReach; ++k) {
        left = std::min(left, line[top - k]);
        right = std::min(right, line[top + k]);
    }
    const double base = std::max(left, right);
    const double a = std::log(line[top - 1] - base), b = std::log(line[top] - base), c = std::log(line[top + 1] - base);
    return top + 0.5 * (a - c) / (a - 2 * b + c);
}

// nm per pixel of the scale at rest, at `pixel`.
double dispersionAt(double pixel) { return sim::lamp::wavelengthNm(pixel + 0.5) - sim::lamp::wavelengthNm(pixel - 0.5); }

// The least-squares quadratic through (pixel, nm) points, as a calibration
// would fit it: nm at any pixel.
std::function<double(double)> quadraticThrough(const std::vector<std::pair<double, double>> &points)
{
    // Normal equations in x = pixel / 1000, which keeps them well conditioned.
    double m[3][4] = {};
    for (const auto &[pixel, nm] : points) {
        const double x = pixel / 1000, powers[3] = {1, x, x * x};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += powers[r] * powers[c];
            m[r][3] += powers[r] * nm;
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int below = r + 1; below < 3; ++below) {
            const double f = m[below][r] / m[r][r];
            for (int c = r; c < 4; ++c)
                m[below][c] -= f * m[r][c];
        }
    double k[3];
    for (int r = 2; r >= 0; --r) {
        k[r] = m[r][3];
        for (int c = r + 1; c < 3; ++c)
            k[r] -= m[r][c] * k[c];
        k[r] /= m[r][r];
    }
    return [k0 = k[0], k1 = k[1], k2 = k[2]](double pixel) {
        const double x = pixel / 1000;
        return k0 + k1 * x + k2 * x * x;
    };
}

}  // namespace

Q_DECLARE_METATYPE(sim::Scene)

void TestSimulator::renderPathsAgree_data()
{
    QTest::addColumn<sim::Scene>("scene");
    QTest::addColumn<uint32_t>("exposureUs");
    QTest::addColumn<uint16_t>("adcConfig");
    QTest::addColumn<uint16_t>("gainCode");
    QTest::addColumn<uint16_t>("offsetCode");
    QTest::addColumn<bool>("clipsLow");   // some counts at 0
    QTest::addColumn<bool>("clipsHigh");  // some counts at the model's highest
    QTest::newRow("start-up settings") << sim::Scene::Spectrum << 10000u << uint16_t(0) << uint16_t(0) << uint16_t(0)
                                       << false << false;
    QTest::newRow("high gain, saturated") << sim::Scene::Spectrum << 100000u << uint16_t(0) << uint16_t(63)
                                          << uint16_t(0) << false << true;
    QTest::newRow("4 V range") << sim::Scene::Spectrum << 10000u << uint16_t(128) << uint16_t(0) << uint16_t(0)
                               << false << false;
    QTest::newRow("negative offset near 0") << sim::Scene::Dark << 10000u << uint16_t(0) << uint16_t(0)
                                            << uint16_t(256 + 9) << true << false;
    QTest::newRow("exposure 0") << sim::Scene::Spectrum << 0u << uint16_t(0) << uint16_t(0) << uint16_t(0) << false
                                << false;
}

void TestSimulator::renderPathsAgree()
{
    QFETCH(sim::Scene, scene);
    QFETCH(uint32_t, exposureUs);
    QFETCH(uint16_t, adcConfig);
    QFETCH(uint16_t, gainCode);
    QFETCH(uint16_t, offsetCode);
    QFETCH(bool, clipsLow);
    QFETCH(bool, clipsHigh);
    if (!sim::hasRenderPath(sim::RenderPath::Avx2))
        QSKIP("this build or processor has no AVX2 path");
    SceneFixture fixture(kSeed);
    fixture.settings = {exposureUs, adcConfig, gainCode, offsetCode};
    bool sawLow = false, sawHigh = false;
    for (double seconds : {0.0, 1.234, 4.321}) {
        const sim::LineModel &model = fixture.at(seconds, scene);
        const auto high = static_cast<uint16_t>(model.high + 0.5f);
        // Offsets spread over the whole table, odd so that every alignment comes up.
        for (uint32_t offset = 0; offset < sim::NoiseTable::kSize; offset += 97) {
            const Line portable = fixture.render(offset, sim::RenderPath::Portable);
            const Line avx2 = fixture.render(offset, sim::RenderPath::Avx2);
            const auto differs = std::mismatch(portable.begin(), portable.end(), avx2.begin());
            if (differs.first != portable.end()) {
                const auto px = differs.first - portable.begin();
                QFAIL(qPrintable(QStringLiteral("at %1 s, noise offset %2, pixel %3: portable %4, AVX2 %5")
                                     .arg(seconds).arg(offset).arg(px).arg(*differs.first).arg(*differs.second)));
            }
            sawLow = sawLow || std::count(portable.begin(), portable.end(), uint16_t(0)) > 0;
            sawHigh = sawHigh || std::count(portable.begin(), portable.end(), high) > 0;
        }
    }
    // The row reaches the clip it is there for, and no other.
    QCOMPARE(sawLow, clipsLow);
    QCOMPARE(sawHigh, clipsHigh);
}

void TestSimulator::renderRoundsHalfUp()
{
    // Means on and beside the half-way points, no noise: every path rounds
    // half up and clips to 0..high, as the portable one does.
    struct Case {
        float mean;
        uint16_t count;
    };
    constexpr Case kCases[] = {
        {-3.0f, 0},         {-0.5f, 0},         {0.49f, 0},       {0.5f, 1},        {1.5f, 2},
        {2.5f, 3},          {2.4999f, 2},       {1000.5f, 1001},  {32767.5f, 32768}, {65534.5f, 65535},
        {70000.0f, 65535},
    };
    sim::LineModel model;
    model.high = 65535.0f;
    for (int px = 0; px < kPixels; ++px)
        model.mean[px] = kCases[px % std::size(kCases)].mean;
    const std::vector<float> noNoise(kPixels, 0.0f);
    for (sim::RenderPath path : {sim::RenderPath::Portable, sim::RenderPath::Avx2}) {
        if (!sim::hasRenderPath(path))
            continue;
        Line line(kPixels);
        sim::renderLine(model, noNoise.data(), line.data(), path);
        for (int px = 0; px < kPixels; ++px)
            QCOMPARE(line[px], kCases[px % std::size(kCases)].count);
    }
    // A pixel at full well reads the full well's level, rounded, however bright.
    model.high = 33100.6f;
    model.mean.fill(40000.0f);
    Line line(kPixels);
    sim::renderLine(model, noNoise.data(), line.data());
    QVERIFY(std::all_of(line.begin(), line.end(), [](uint16_t v) { return v == 33101; }));
}

void TestSimulator::spectrumFirstLookOverTime_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<quint64>("device");
    QTest::newRow("test seed, device 0") << quint64(kSeed) << quint64(0);
    QTest::newRow("test seed, device 1") << quint64(kSeed) << quint64(1);
    QTest::newRow("seed 0 (the library's start)") << quint64(0) << quint64(0);
    QTest::newRow("seed 1, device 999") << quint64(1) << quint64(999);
    QTest::newRow("seed with high bits") << quint64(0xFEDCBA9876543210ull) << quint64(0);
}

void TestSimulator::spectrumFirstLookOverTime()
{
    // What spectrumScene checks at one moment holds at every moment of the
    // motion: the line at the start-up settings, every 10 ms for 20 s.
    QFETCH(quint64, seed);
    QFETCH(quint64, device);
    SceneFixture fixture(seed, device);
    sim::Rng offsets(seed);
    for (int i = 0; i <= 2000; ++i) {
        const double seconds = i * 0.01;
        fixture.at(seconds);
        const Line line = fixture.render(static_cast<uint32_t>(offsets.next() >> 48), sim::RenderPath::Portable);
        const auto peak = std::max_element(line.begin(), line.end());
        const auto peakPixel = peak - line.begin();
        const QString where = QStringLiteral("at %1 s: %2 counts at pixel %3").arg(seconds).arg(*peak).arg(peakPixel);
        QVERIFY2(peakPixel > 610 && peakPixel < 632, qPrintable(where));
        QVERIFY2(*peak > 0.5 * kFullScale && *peak < 0.8 * kFullScale, qPrintable(where));
    }
}

void TestSimulator::spectrumMoves_data() { spectrumFirstLookOverTime_data(); }

void TestSimulator::spectrumMoves()
{
    // An image of a few hundred lines shows motion: within 2 s the glow
    // brightens every pixel of the red and infrared part, and within 6 s the
    // far infrared lamp line (912 nm) pulses by a fifth of its height (where
    // it stands is lampScaleHoldsForMinutes's). Between two steps of the
    // scene's time nothing jumps, so an image at the fastest line rate shows
    // no stairs.
    QFETCH(quint64, seed);
    QFETCH(quint64, device);
    SceneFixture fixture(seed, device);
    const double stepS = sim::Sensor::driftStepNs(sim::Scene::Spectrum) * 1e-9;
    QVERIFY(stepS > 0);

    std::vector<float> dimmest(fixture.at(0).mean.begin(), fixture.at(0).mean.end());
    std::vector<float> brightest = dimmest;
    std::array<float, kPixels> before = fixture.model.mean;
    float largestJump = 0;
    for (double seconds = stepS; seconds <= 2.0; seconds += stepS) {
        const sim::LineModel &model = fixture.at(seconds);
        for (int px = 0; px < kPixels; ++px) {
            dimmest[px] = std::min(dimmest[px], model.mean[px]);
            brightest[px] = std::max(brightest[px], model.mean[px]);
            largestJump = std::max(largestJump, std::abs(model.mean[px] - before[px]));
        }
        before = model.mean;
    }
    for (int px = 1100; px <= 2000; ++px)
        QVERIFY2(brightest[px] - dimmest[px] > 0.04 * kFullScale, qPrintable(QString::number(px)));
    QVERIFY2(largestJump < 0.03 * kFullScale, qPrintable(QString::number(largestJump)));

    const int line = static_cast<int>(std::lround(sim::lamp::pixelAtNm(912.30)));
    double lowest = kFullScale, highest = 0;
    for (int i = 0; i <= 600; ++i) {
        const std::vector<double> narrow = narrowPart(fixture.at(i * 0.01));
        const double height = narrow[brightestIn(narrow, line - 2, line + 2)];
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
    }
    QVERIFY2(highest > 1.2 * lowest, qPrintable(QStringLiteral("%1 to %2").arg(lowest).arg(highest)));
}

void TestSimulator::spectrumFollowsSeed()
{
    // The motion comes from the seed and the device alone.
    for (double seconds : {0.0, 0.5, 3.7}) {
        SceneFixture a(kSeed), b(kSeed), otherSeed(kSeed + 1), otherDevice(kSeed, 1);
        QVERIFY(a.at(seconds).mean == b.at(seconds).mean);
        QVERIFY(a.model.mean != otherSeed.at(seconds).mean);
        QVERIFY(a.model.mean != otherDevice.at(seconds).mean);
    }
}

void TestSimulator::spectrumLinesKeepTheirTime()
{
    // Through the library: each line shows the scene at the device's own time
    // when it was taken, also when the reader fetches it late. A second of
    // lines at 100 a second, fetched in one go: the glow alone crosses
    // hundreds of pixels meanwhile. Noise alone moves a pixel by a few
    // hundred counts; the scene moves some pixel by thousands.
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);
    std::this_thread::sleep_for(1s);
    std::vector<Line> lines;
    Line line(kPixels);
    uint32_t bytes = 0;
    while (ls_getpipe(line.data(), kPacket, &bytes) == SIM_OK)
        lines.push_back(line);
    QVERIFY2(lines.size() >= 99, qPrintable(QString::number(lines.size())));
    int largest = 0;
    for (const Line &later : lines)
        for (int px = 0; px < kPixels; ++px)
            largest = std::max(largest, std::abs(int(later[px]) - int(lines.front()[px])));
    QVERIFY2(largest > 5000, qPrintable(QString::number(largest)));
}

void TestSimulator::lampLinesWhereTheScaleSays_data() { spectrumFirstLookOverTime_data(); }

void TestSimulator::lampLinesWhereTheScaleSays()
{
    // What a user calibrates with: a mean of 8 lines at the start-up
    // settings (10 ms apart), at moments that find the glow in different
    // places. Each line of the README's table is found where the scale's
    // inverse puts it, and a quadratic through five of them reads every one
    // within 0.1 nm.
    QFETCH(quint64, seed);
    QFETCH(quint64, device);
    constexpr int kLines = 8;
    constexpr double kCalibrationNm[] = {404.66, 546.07, 763.51, 811.53, 912.30};
    SceneFixture fixture(seed, device);
    sim::Rng offsets(seed);
    for (double start : {0.0, 0.4, 0.8, 1.2}) {
        std::vector<double> mean(kPixels, 0.0);
        for (int i = 0; i < kLines; ++i) {
            fixture.at(start + i * 0.01);
            const Line line = fixture.render(static_cast<uint32_t>(offsets.next() >> 48), sim::RenderPath::Portable);
            for (int px = 0; px < kPixels; ++px)
                mean[px] += line[px] / double(kLines);
        }
        std::map<double, double> found;
        for (double nm : kTableNm) {
            const double at = sim::lamp::pixelAtNm(nm);
            found[nm] = centreNear(mean, at);
            QVERIFY2(std::abs(found[nm] - at) < 0.15,
                     qPrintable(QStringLiteral("at %1 s, %2 nm: %3 against %4").arg(start).arg(nm).arg(found[nm]).arg(at)));
        }
        std::vector<std::pair<double, double>> points;
        for (double nm : kCalibrationNm)
            points.emplace_back(found[nm], nm);
        const auto calibrated = quadraticThrough(points);
        for (double nm : kTableNm)
            QVERIFY2(std::abs(calibrated(found[nm]) - nm) < 0.1,
                     qPrintable(QStringLiteral("at %1 s, %2 nm reads %3").arg(start).arg(nm).arg(calibrated(found[nm]))));
    }
}

void TestSimulator::lampScaleHoldsForMinutes_data() { spectrumFirstLookOverTime_data(); }

void TestSimulator::lampScaleHoldsForMinutes()
{
    // The scale drifts as a spectrometer's does with its temperature, but
    // over 20 minutes of the device's time no line of the table moves by
    // 0.1 nm, while the glow passes and the lines pulse: its centre on the
    // noiseless line, every 2 s.
    QFETCH(quint64, seed);
    QFETCH(quint64, device);
    SceneFixture fixture(seed, device);
    std::map<double, std::pair<double, double>> reach;  // nm: lowest and highest centre
    for (int seconds = 0; seconds <= 1200; seconds += 2) {
        const sim::LineModel &model = fixture.at(seconds);
        const std::vector<double> line(model.mean.begin(), model.mean.end());
        for (double nm : kTableNm) {
            const double centre = centreNear(line, sim::lamp::pixelAtNm(nm));
            auto [it, fresh] = reach.try_emplace(nm, centre, centre);
            it->second = {std::min(it->second.first, centre), std::max(it->second.second, centre)};
        }
    }
    for (const auto &[nm, span] : reach) {
        const double movedNm = (span.second - span.first) * dispersionAt(span.first);
        QVERIFY2(movedNm < 0.1, qPrintable(QStringLiteral("%1 nm moved by %2 nm").arg(nm).arg(movedNm)));
    }
}

void TestSimulator::flatPatternIsTheDevices()
{
    // Each pixel answers light a little differently, by about 1 % from one
    // to the next, and the pattern is the device's own: the same after a
    // reset with another seed, as in another run; another on another device.
    const auto response = [](uint64_t seed, uint64_t device) {
        SceneFixture fixture(seed, device);
        fixture.settings.exposureUs = 50000;
        const std::array<float, kPixels> dark = fixture.at(0, sim::Scene::Dark).mean;
        const sim::LineModel &flat = fixture.at(0, sim::Scene::Flat);
        std::vector<double> signal(kPixels);
        for (int px = 0; px < kPixels; ++px)
            signal[px] = flat.mean[px] - dark[px];
        return signal;
    };
    // Steps between neighbours, relative: the fall-off's part is a few in 10,000.
    const auto nonUniformity = [](const std::vector<double> &signal) {
        std::vector<double> steps(kPixels - 1);
        for (int px = 0; px + 1 < kPixels; ++px)
            steps[px] = (signal[px + 1] - signal[px]) / (0.5 * (signal[px + 1] + signal[px]));
        return spreadOf(steps, 0, kPixels - 2) / std::numbers::sqrt2;
    };
    const std::vector<double> device0 = response(kSeed, 0);
    QVERIFY(device0 == response(kSeed + 1, 0));
    QVERIFY(device0 == response(0, 0));
    const std::vector<double> device1 = response(kSeed, 1);
    QVERIFY(device0 != device1);
    for (const auto *signal : {&device0, &device1}) {
        const double prnu = nonUniformity(*signal);
        QVERIFY2(prnu > 0.008 && prnu < 0.012, qPrintable(QString::number(prnu)));
    }
}

void TestSimulator::lightFallsOffTowardsTheEnds_data()
{
    QTest::addColumn<sim::Scene>("scene");
    QTest::addColumn<int>("first");     // of 32 pixels
    QTest::addColumn<double>("share");  // of the light the flat scene's middle gets
    QTest::newRow("flat, left end") << sim::Scene::Flat << 0 << 0.707;
    QTest::newRow("flat, right end") << sim::Scene::Flat << kPixels - 32 << 0.707;
    QTest::newRow("flat, a quarter in") << sim::Scene::Flat << 496 << 0.909;
    QTest::newRow("counter, right end") << sim::Scene::Counter << kPixels - 32 << 0.707;
    QTest::newRow("edge, its bright end") << sim::Scene::Edge << kPixels - 32 << 0.707;
    QTest::newRow("edge, its dark end") << sim::Scene::Edge << 0 << 0.02 * 0.707;
}

void TestSimulator::lightFallsOffTowardsTheEnds()
{
    QFETCH(sim::Scene, scene);
    QFETCH(int, first);
    QFETCH(double, share);
    SceneFixture fixture(kSeed);
    fixture.settings.exposureUs = 50000;
    const std::array<float, kPixels> dark = fixture.at(0, sim::Scene::Dark).mean;
    const auto light = [&](const sim::LineModel &model, int from) {
        double sum = 0;
        for (int px = from; px < from + 32; ++px)
            sum += model.mean[px] - dark[px];
        return sum;
    };
    const double middle = light(fixture.at(0, sim::Scene::Flat), kPixels / 2 - 16);
    const double got = light(fixture.at(0, scene), first) / middle;
    QVERIFY2(std::abs(got / share - 1) < 0.03, qPrintable(QString::number(got)));
}

void TestSimulator::flatFieldStraightens_data()
{
    QTest::addColumn<uint32_t>("exposureUs");
    QTest::newRow("start-up 10 ms") << 10000u;
    QTest::newRow("50 ms: half the well in the middle") << 50000u;
}

void TestSimulator::flatFieldStraightens()
{
    // Through the library: a dark and a reference (means of 16 lines) taken a
    // moment before, then a line. Raw, it is far from flat; corrected,
    // (S - D) / (R - D) x mean(R - D), it is as flat as its own noise.
    QFETCH(uint32_t, exposureUs);
    constexpr int kReferenceLines = 16;
    QCOMPARE(sim_set_min_line_period_us(0), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(ls_setinttime(exposureUs, kArg), SIM_OK);
    QCOMPARE(sim_set_scene(SIM_SCENE_DARK), SIM_OK);
    const std::vector<double> dark = meanLine(kReferenceLines);
    QCOMPARE(sim_set_scene(SIM_SCENE_FLAT), SIM_OK);
    const std::vector<double> reference = meanLine(kReferenceLines);
    const std::vector<double> line = meanLine(1), again = meanLine(1);
    QCOMPARE(line.size(), size_t(kPixels));
    QVERIFY(dark.size() == line.size() && reference.size() == line.size() && again.size() == line.size());

    std::vector<double> difference(kPixels), corrected(kPixels);
    double referenceMean = 0;
    for (int px = 0; px < kPixels; ++px) {
        difference[px] = line[px] - again[px];
        referenceMean += (reference[px] - dark[px]) / kPixels;
    }
    for (int px = 0; px < kPixels; ++px)
        corrected[px] = (line[px] - dark[px]) / (reference[px] - dark[px]) * referenceMean;
    const double noise = spreadOf(difference, 0, kPixels - 1) / std::numbers::sqrt2;
    const double raw = spreadOf(line, 0, kPixels - 1);
    const double flattened = spreadOf(corrected, 0, kPixels - 1);
    const QString figures = QStringLiteral("noise %1, raw %2, corrected %3").arg(noise).arg(raw).arg(flattened);
    QVERIFY2(raw > 5 * noise, qPrintable(figures));
    // The reference's own noise adds a sixteenth of the line's variance.
    QVERIFY2(flattened < 1.1 * noise, qPrintable(figures));
}

// KELVO32_SIM_TRACE is read once, when a library instance starts: each row
// loads a fresh copy of its own.
void TestSimulator::traceFile_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("variable");  // "<trace>" stands for the trace file's path
    QTest::addColumn<QString>("trace");     // what the trace file then holds; empty: no file

    const QString session = QStringLiteral(
        "ls_initialize 1\n"
        "ls_enumdevices 2\n"
        "ls_opendevicebyindex 3\n"
        "ls_opendevicebyindex 0\n"
        "ls_getproductname 1\n"
        "ls_closedevice 0\n");
    QTest::newRow("set: every call and its result") << true << QStringLiteral("<trace>") << session;
    QTest::newRow("not set: no trace") << false << QString() << QString();
    QTest::newRow("set empty: no trace") << true << QString() << QString();
    QTest::newRow("unwritable: no trace, the driver unchanged")
        << true << QStringLiteral("<trace>/no/such/folder") << QString();
}

void TestSimulator::traceFile()
{
    QFETCH(bool, set);
    QFETCH(QString, variable);
    QFETCH(QString, trace);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tracePath = dir.filePath(QStringLiteral("trace.txt"));
    if (set)
        qputenv("KELVO32_SIM_TRACE", QString(variable).replace(QStringLiteral("<trace>"), tracePath).toLocal8Bit());
    else
        qunsetenv("KELVO32_SIM_TRACE");
    QString error;
    const EntryPoints copy = loadCopy(dir, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QCOMPARE(copy.ls_initialize(kPipeBytes, kPacket, 32, 1, "QZ_QUILLET"), 1u);
    qunsetenv("KELVO32_SIM_TRACE");
    QCOMPARE(copy.ls_enumdevices(), 2);
    QCOMPARE(copy.ls_opendevicebyindex(5), SIM_ERR_BAD_INDEX);
    QCOMPARE(copy.ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(copy.ls_getproductname(0), "LineCam-2048 SIM");
    QCOMPARE(copy.ls_closedevice(), SIM_OK);

    QFile file(tracePath);
    QCOMPARE(file.exists(), !trace.isEmpty());
    if (!trace.isEmpty()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(file.readAll()), trace);
    }
}

void TestSimulator::sceneFromEnvironment_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int32_t>("scene");  // the scene the library starts with
    QTest::newRow("not set: the lamp") << false << QByteArray() << SIM_SCENE_SPECTRUM;
    QTest::newRow("spectrum") << true << QByteArray("spectrum") << SIM_SCENE_SPECTRUM;
    QTest::newRow("lamp") << true << QByteArray("lamp") << SIM_SCENE_SPECTRUM;
    QTest::newRow("edge") << true << QByteArray("edge") << SIM_SCENE_EDGE;
    QTest::newRow("flat") << true << QByteArray("flat") << SIM_SCENE_FLAT;
    QTest::newRow("dark") << true << QByteArray("dark") << SIM_SCENE_DARK;
    QTest::newRow("counter") << true << QByteArray("counter") << SIM_SCENE_COUNTER;
    QTest::newRow("empty: the default") << true << QByteArray() << SIM_SCENE_SPECTRUM;
    QTest::newRow("unknown: the default") << true << QByteArray("sunset") << SIM_SCENE_SPECTRUM;
    QTest::newRow("upper case: the default") << true << QByteArray("FLAT") << SIM_SCENE_SPECTRUM;
    QTest::newRow("a name's start: the default") << true << QByteArray("fla") << SIM_SCENE_SPECTRUM;
    QTest::newRow("a name and more: the default") << true << QByteArray("flat; rm -rf ~") << SIM_SCENE_SPECTRUM;
    QTest::newRow("a number: the default") << true << QByteArray("2") << SIM_SCENE_SPECTRUM;
}

void TestSimulator::sceneFromEnvironment()
{
    // KELVO32_SIM_SCENE picks the scene a library instance starts with, as
    // the program's user sees it; sim_reset goes back to the default.
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(int32_t, scene);
    QCOMPARE(sim_set_scene(scene), SIM_OK);  // the look tells that scene from the others
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(lookOf(oneShotLine()), scene);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (set)
        qputenv("KELVO32_SIM_SCENE", value);
    else
        qunsetenv("KELVO32_SIM_SCENE");
    QString error;
    const EntryPoints copy = loadCopy(dir, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(copy.ls_initialize(kPipeBytes, kPacket, 32, 1, "QZ_QUILLET"), 1u);
    qunsetenv("KELVO32_SIM_SCENE");
    QCOMPARE(copy.ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(lookOf(oneShotLine(copy)), scene);

    copy.reset(kSeed);
    QCOMPARE(copy.ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(lookOf(oneShotLine(copy)), SIM_SCENE_SPECTRUM);
    QCOMPARE(copy.ls_closedevice(), SIM_OK);
}

void TestSimulator::failureOnEveryEntryPoint_data()
{
    QTest::addColumn<QByteArray>("operation");
#define SIM_TEST_ROW(result, name, params, args) QTest::newRow(#name) << QByteArray(#name);
    KELVO_ENTRY_POINTS(SIM_TEST_ROW)
#undef SIM_TEST_ROW
}

void TestSimulator::failureOnEveryEntryPoint()
{
    QFETCH(QByteArray, operation);
    const auto &calls = entryPointCalls();
    const auto call = calls.find(operation.toStdString());
    QVERIFY2(call != calls.end(), "entry point without a call in this test");
    const bool isText = operation.endsWith("name") || operation.endsWith("number") || operation.endsWith("string");
    constexpr uint32_t kCode = 4321;

    // What sim_last_result records for a value that call->second() gave.
    const auto recorded = [isText](qint64 value) { return isText ? qint64(value != kNullText) : value; };
    sim_last_call before{}, last{};

    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(sim_last_result(operation.constData(), &before), SIM_OK);
    QCOMPARE(sim_fail_next(operation.constData(), kCode, 1), SIM_OK);
    QCOMPARE(call->second(), isText ? kNullText : qint64(kCode));
    QCOMPARE(sim_last_result(operation.constData(), &last), SIM_OK);
    QCOMPARE(last.calls, before.calls + 1);
    QCOMPARE(last.result, recorded(isText ? kNullText : qint64(kCode)));
    const qint64 next = call->second();
    QVERIFY(next != (isText ? kNullText : qint64(kCode)));  // only the next call
    QCOMPARE(sim_last_result(operation.constData(), &last), SIM_OK);
    QCOMPARE(last.calls, before.calls + 2);
    QCOMPARE(last.result, recorded(next));
}

void TestSimulator::injectedFailureHasNoEffect()
{
    QCOMPARE(sim_set_scene(SIM_SCENE_COUNTER), SIM_OK);
    QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
    QCOMPARE(sim_fail_next("ls_setadcpga1", 77, 2), SIM_OK);
    QCOMPARE(ls_setadcpga1(5), 77u);
    QCOMPARE(ls_setadcpga1(6), 77u);
    QCOMPARE(readSetting(Setting::Gain), 0u);
    QCOMPARE(ls_setadcpga1(7), SIM_OK);
    QCOMPARE(readSetting(Setting::Gain), 7u);

    QCOMPARE(sim_fail_next("ls_setstate", 99, -1), SIM_OK);  // until cleared
    for (int i = 0; i < 5; ++i)
        QCOMPARE(ls_setstate(1, kArg), 99u);
    sim_clear_failures();
    QCOMPARE(ls_setstate(1, kArg), SIM_OK);

    // A failed read leaves the line where it was.
    QCOMPARE(ls_waitforpipe(kWaitMs), SIM_OK);
    QCOMPARE(sim_fail_next("ls_getpipe", 55, 1), SIM_OK);
    Line line(kPixels);
    uint32_t bytes = 777;
    QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), 55u);
    QCOMPARE(bytes, 777u);
    QCOMPARE(ls_getpipe(line.data(), kPacket, &bytes), SIM_OK);
    QCOMPARE(sequenceOf(line), 0u);

    // A refused close leaves the device open.
    QCOMPARE(sim_fail_next("ls_closedevice", 66, 1), SIM_OK);
    QCOMPARE(ls_closedevice(), 66u);
    QCOMPARE(ls_currentdeviceindex(), 0);

    QCOMPARE(sim_fail_next("ls_setmode", 12, 0), SIM_OK);  // count 0 arms nothing
    QCOMPARE(ls_setmode(kTrigger, kArg), SIM_OK);
    QCOMPARE(sim_fail_next("ls_nosuchcall", 1, 1), SIM_ERR_BAD_ARGUMENT);
    QCOMPARE(sim_fail_next("sim_reset", 1, 1), SIM_ERR_BAD_ARGUMENT);
}

void TestSimulator::concurrentUse()
{
    // The UI thread's calls against a reader thread, as in the program, with
    // a third thread reading statistics; ThreadSanitizer watches.
    std::mt19937 random(kSeed);
    auto pick = [&random](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    struct Observer {
        std::atomic<bool> stop{false};  //!< ends the statistics thread; written by the test thread
        std::thread thread{[this] {
            while (!stop) {
                stats();
                ls_currentdeviceindex();
                std::this_thread::sleep_for(200us);
            }
        }};
        ~Observer()
        {
            stop = true;
            thread.join();
        }
    } observer;
    uint64_t lines = 0;
    for (int cycle = 0; cycle < 40; ++cycle) {
        QCOMPARE(ls_opendevicebyindex(0), SIM_OK);
        Reader reader(kLongWaitMs);
        QCOMPARE(ls_setstate(1, kArg), SIM_OK);
        for (int step = 0; step < 25; ++step) {
            switch (pick(9)) {
            case 0:
                ls_setmode(static_cast<uint8_t>(pick(3)), kArg);
                break;
            case 1:
                ls_setstate(static_cast<uint8_t>(pick(2)), kArg);
                break;
            case 2:
                ls_setinttime(pick(3000), kArg);
                break;
            case 3:
                ls_setadcpga1(static_cast<uint16_t>(pick(64)));
                ls_setadcoffset1(static_cast<uint16_t>(pick(512)));
                break;
            case 4:
                ls_setadcconfig(static_cast<uint16_t>(pick(2) << 7));
                break;
            case 5:
                sim_set_scene(static_cast<int32_t>(pick(5)));
                break;
            case 6:
                sim_set_min_line_period_us(pick(2) ? 0.0 : 20.0 * (1 + pick(10)));
                break;
            case 7:
                sim_set_trigger_rate_hz(100.0 * pick(50));
                break;
            default: {
                uint8_t state = 0;
                ls_getstate(&state, kArg);
                break;
            }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(pick(1500)));
        }
        const bool unplug = cycle % 4 == 3;
        QCOMPARE(unplug ? sim_unplug() : ls_closedevice(), SIM_OK);
        QVERIFY(reader.endsWithin(kWoken));
        lines += reader.lines();
        if (unplug) {
            QCOMPARE(ls_closedevice(), SIM_OK);
            QCOMPARE(sim_replug(), SIM_OK);
            QCOMPARE(ls_enumdevices(), 2);
        }
    }
    QVERIFY(lines > 0);
    const sim_stats s = stats();
    QCOMPARE(s.lines_queued, 0u);
    QVERIFY(s.lines_delivered == lines);
}

QTEST_APPLESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
