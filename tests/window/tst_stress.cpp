// Many short connections to the simulated camera while its driver misbehaves
// at random: any operation may return any code for a few calls, and the
// camera is unplugged and plugged in again at random points. After every
// step the window must still tell the truth about the driver and the worker:
// what it shows is checked against what the driver really returned
// (sim_last_result), never against a guess of which calls the window makes.
#include "info/UnitInfo.h"
#include "main/chart/LineChart.h"
#include "main/UnitMain.h"
#include "sim_control.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#include <tlhelp32.h>
#endif

using namespace UnitCameraDefs;

namespace {

constexpr uint64_t kSeed = 20240608;
constexpr int kDefaultCycles = 1000;
// A slow build (ThreadSanitizer on two cores) may stop at the time budget,
// but never before this many cycles.
constexpr int kMinimumCycles = 250;
constexpr qint64 kBudgetMs = 45000;
constexpr auto kWatchdogLimit = std::chrono::seconds(240);
// Every so many cycles the window is destroyed with its camera streaming.
constexpr int kRecreateEvery = 97;
constexpr int kEndsByItselfMs = 10000;  // a worker whose camera went away has ended by then

const std::vector<std::string> kOps = {
#define STRESS_OP_NAME(result, name, params, args) #name,
    KELVO_ENTRY_POINTS(STRESS_OP_NAME)
#undef STRESS_OP_NAME
};

// Besides the driver's own codes: 0 (a "success" that did nothing) and codes
// outside its table, also as counts and indices below 0 and far too large.
const std::vector<uint32_t> kWildCodes = {0, 12, 255, 65536, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};

// What the user types, and what the field must read after "Set ExpTime".
const std::vector<std::pair<QString, QString>> kExposureTexts = {
    {QStringLiteral("10000"), QStringLiteral("10000")},
    {QStringLiteral("0"), QStringLiteral("0")},
    {QStringLiteral("1"), QStringLiteral("1")},
    {QStringLiteral("-1"), QStringLiteral("4294967295")},
    {QStringLiteral("$2710"), QStringLiteral("10000")},
    {QStringLiteral("0x10"), QStringLiteral("16")},
    {QStringLiteral("abc"), QStringLiteral("10000")},
    {QStringLiteral("2147483648"), QStringLiteral("10000")},
    {QStringLiteral(" 250"), QStringLiteral("250")},
    {QStringLiteral("10000001"), QStringLiteral("10000001")},
    {QStringLiteral("-2147483648"), QStringLiteral("2147483648")},
    {QString(), QStringLiteral("10000")},
};

// The simulated driver's texts (simulator/README.md); other codes read "UNKNOWN ERROR CODE <code>".
const std::map<int64_t, QString> kDriverTexts = {
    {SIM_OK, QStringLiteral("OK")},
    {SIM_ERR_NOT_INITIALIZED, QStringLiteral("LIBRARY NOT INITIALIZED")},
    {SIM_ERR_NO_DEVICE, QStringLiteral("NO DEVICE OPEN")},
    {SIM_ERR_BAD_INDEX, QStringLiteral("NO DEVICE WITH THIS INDEX")},
    {SIM_ERR_BUSY, QStringLiteral("A DEVICE IS ALREADY OPEN")},
    {SIM_ERR_NO_LINE, QStringLiteral("NO LINE READY")},
    {SIM_ERR_DEVICE_GONE, QStringLiteral("DEVICE CLOSED OR REMOVED")},
    {SIM_ERR_TIMEOUT, QStringLiteral("WAIT TIMED OUT")},
    {SIM_ERR_BAD_ARGUMENT, QStringLiteral("VALUE OUT OF RANGE")},
    {SIM_ERR_NULL_POINTER, QStringLiteral("NULL POINTER ARGUMENT")},
    {SIM_ERR_DEVICE_REMOVED, QStringLiteral("DEVICE REMOVED")},
    {SIM_ERR_NO_MEMORY, QStringLiteral("OUT OF MEMORY")},
};

QString driverTextOf(int64_t code)
{
    const auto known = kDriverTexts.find(code);
    return known != kDriverTexts.end() ? known->second : QStringLiteral("UNKNOWN ERROR CODE %1").arg(code);
}

// The run state the start button shows before a click, after a start or
// stop the driver took, and after one it refused.
struct StartStop {
    int before, taken, refused;
};
constexpr StartStop kStartStops[] = {{STATE_STOPPED, STATE_RUNNING, STATE_STOPPED},
                                     {STATE_RUNNING, STATE_STOPPED, STATE_RUNNING}};

const QString kNoDevices = QStringLiteral("NO USB DEVICES ATTACHED!");
const QString kClosed = QStringLiteral("USB DEVICE CLOSED");
const QString kInitialised = QStringLiteral("APPLICATION INITIALIZED");

sim_last_call lastCall(const std::string &op)
{
    sim_last_call last{};
    sim_last_result(op.c_str(), &last);
    return last;
}

// One driver operation across a step: whether the step called it, and what
// its last call returned.
class Watched
{
public:
    explicit Watched(std::string op) : name(std::move(op)), callsBefore(lastCall(name).calls) {}
    std::optional<int64_t> result() const
    {
        const sim_last_call last = lastCall(name);
        return last.calls > callsBefore ? std::optional<int64_t>(last.result) : std::nullopt;
    }
    QString op() const { return QString::fromStdString(name); }

private:
    std::string name;
    uint64_t callsBefore;
};

// Threads started since remember() that carry the main thread's name: a
// std::thread keeps its creator's name, the threads Qt starts get their own.
// Windows threads take no name from their creator; there a std::thread is
// told by where it starts, the C library's thread start (_beginthreadex),
// from the system's own, such as the multimedia timers' thread that starts
// in winmm. -1 where the system lists no process's threads.
class NewThreads
{
public:
    void remember()
    {
        known = list();
        mainName = ownName();
    }
    int count() const
    {
#if !defined(_WIN32)
        if (!QDir(QStringLiteral("/proc/self/task")).exists())
            return -1;
#endif
        int n = 0;
        for (const QString &tid : list())
            if (!known.count(tid) && threadName(tid) == mainName)
                ++n;
        return n;
    }
    // A joined thread may still be listed for a moment while the system
    // finishes it, so an excess must last before it counts.
    bool atMost(int limit) const
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const int n = count();
            if (n <= limit)
                return true;
            if (clock.elapsed() > 2000)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
#if defined(_WIN32)
    static std::set<QString> list()
    {
        std::set<QString> tids;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return tids;
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                tids.insert(QString::number(entry.th32ThreadID));
        CloseHandle(snapshot);
        return tids;
    }
    // The file of the module that the thread starts in.
    static QByteArray threadName(const QString &tid)
    {
        using Query = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);
        static const auto query = reinterpret_cast<Query>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
        constexpr int kStartAddress = 9;  // ThreadQuerySetWin32StartAddress
        void *start = nullptr;
        if (const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, tid.toULong())) {
            if (query && query(thread, kStartAddress, &start, sizeof start, nullptr) != 0)
                start = nullptr;
            CloseHandle(thread);
        }
        return moduleOf(start);
    }
    static QByteArray ownName() { return moduleOf(reinterpret_cast<void *>(&_beginthreadex)); }
    static QByteArray moduleOf(void *address)
    {
        HMODULE module = nullptr;
        wchar_t file[MAX_PATH] = {};
        if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                            static_cast<LPCWSTR>(address), &module))
            return {};
        GetModuleFileNameW(module, file, MAX_PATH);
        return QString::fromWCharArray(file).toUtf8();
    }
#else
    static std::set<QString> list()
    {
        const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return {tids.begin(), tids.end()};
    }
    static QByteArray threadName(const QString &tid) { return name(QStringLiteral("/proc/self/task/%1/comm").arg(tid)); }
    static QByteArray ownName() { return name(QStringLiteral("/proc/self/comm")); }
    static QByteArray name(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }
#endif

    std::set<QString> known;
    QByteArray mainName;
};

enum class Step { Enumerate, OpenButton, FreeRunning, Start, Gain, Offset, FullScale, Exposure, Mode, StartStop,
                  Info, Unplug, Replug, Drop, Close, Recreate };

const char *stepName(Step s)
{
    static const char *const names[] = {"enumerate", "open button", "free running", "start", "gain", "offset",
                                        "full scale", "exposure", "mode", "start/stop", "info", "unplug", "replug",
                                        "driver drops the camera", "close", "recreate window"};
    return names[static_cast<int>(s)];
}

// Steps that may come between the start and the close.
const std::vector<Step> kRandomSteps = {Step::Gain, Step::Offset, Step::FullScale, Step::Exposure, Step::Mode,
                                        Step::StartStop, Step::Info, Step::Unplug, Step::Replug, Step::Drop};

}  // namespace

class tst_stress : public QObject
{
    Q_OBJECT

    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<TfmMain> window;
    TfmInfo *info = nullptr;  // owned by window
    std::mt19937_64 rng{kSeed};
    NewThreads threads;
    QStringList trail;                  // this cycle's steps and armed codes, for a failure message
    quint64 linesShown = 0;             // lines handed to the chart, of every window

    int pick(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
    QString status() const { return statusText(form(*window).StatusBar1()); }
    QString startText() const { return form(*window).btn_start()->text(); }
    // The run state as the start button shows it; -1 for neither caption.
    int shownState() const
    {
        return startText() == QLatin1String("Start") ? STATE_STOPPED
               : startText() == QLatin1String("Stop") ? STATE_RUNNING
                                                         : -1;
    }

    // Runs the event loop for a moment, so that frames stream, the chart's
    // redraw timer fires and posted events run.
    static void settle(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        runEventsUntil([&] { return clock.elapsed() >= ms; });
    }

    void createWindow()
    {
        window = std::make_unique<TfmMain>();
        info = new TfmInfo(window.get());
        connect(window.get(), &TfmMain::lineTaken, this, [this] { ++linesShown; });
    }

    void maybeArm()
    {
        if (!chance(0.35))
            return;
        std::string op = kOps[static_cast<size_t>(pick(static_cast<int>(kOps.size())))];
        // A close that does nothing leaves a stopped camera's worker in its
        // wait until the time-out: rarer, or the time goes on waiting.
        if (op == "ls_closedevice" && !chance(0.2))
            op = "ls_getpipe";
        const uint32_t code = chance(0.75) ? static_cast<uint32_t>(1 + pick(SIM_ERR_NO_MEMORY))
                                           : kWildCodes[static_cast<size_t>(pick(static_cast<int>(kWildCodes.size())))];
        const int count = chance(0.8) ? 1 + pick(3) : 1 + pick(40);
        sim_fail_next(op.c_str(), code, count);
        trail << QStringLiteral("arm %1 -> %2 x%3").arg(QString::fromStdString(op)).arg(code).arg(count);
    }

    // The status after a step that shows `op`'s result after `prefix`: the
    // driver's text of the code its last call returned, or nothing where the
    // driver gave no text. `succeeded`: whether that code was 0.
    QString report(const QString &prefix, const Watched &op, std::optional<bool> &succeeded)
    {
        const QString shown = status();
        const std::optional<int64_t> code = op.result();
        succeeded.reset();
        if (!code)
            return QStringLiteral("'%1' shown, yet %2 was not called").arg(shown, op.op());
        succeeded = *code == RET_OK;
        if (!shown.startsWith(prefix))
            return QStringLiteral("status '%1' does not begin with '%2'").arg(shown, prefix);
        const QString text = shown.mid(prefix.size());
        const QString expected = lastCall("ls_geterrorstring").result != 0 ? driverTextOf(*code) : QString();
        if (text != expected)
            return QStringLiteral("'%1' shown for %2's code %3 ('%4')").arg(text, op.op()).arg(*code).arg(expected);
        return {};
    }

    QString checkOpened(std::optional<bool> succeeded, TCCDThread *before)
    {
        if (succeeded == true) {
            if (!CCDThreadReader)
                return QStringLiteral("opened without a worker");
            if (form(*window).btn_opendevice()->text() != QLatin1String("Close Device"))
                return QStringLiteral("opened, yet the button reads '%1'").arg(form(*window).btn_opendevice()->text());
        } else if (succeeded == false && CCDThreadReader && CCDThreadReader != before) {
            return QStringLiteral("a worker started after a failed open");
        }
        return {};
    }

    QString enumerate()
    {
        TCCDThread *before = CCDThreadReader;
        const Watched index("ls_currentdeviceindex"), counted("ls_enumdevices"), open("ls_opendevicebyindex");
        form(*window).btn_enum()->click();
        const int listed = form(*window).cb_devices()->count();
        if (!counted.result())
            return QStringLiteral("the devices were not counted");
        const int64_t count = *counted.result();
        // A camera reported open is closed first, and its worker with it.
        if (index.result().value_or(-1) >= 0)
            before = nullptr;
        if (status() == kNoDevices) {
            if (CCDThreadReader && CCDThreadReader != before)
                return QStringLiteral("a worker outlived the close or started without an open");
            if (count >= 1)
                return QStringLiteral("no devices shown for a count of %1").arg(count);
            return listed == 0 ? QString() : QStringLiteral("%1 entries listed for no devices").arg(listed);
        }
        if (count < 1)
            return QStringLiteral("went on after a count of %1").arg(count);
        if (listed != std::min<int64_t>(count, MAX_LISTED_DEVICES))
            return QStringLiteral("%1 entries listed for a count of %2").arg(listed).arg(count);
        std::optional<bool> succeeded;
        const QString failure = report(QString(), open, succeeded);
        if (!failure.isEmpty())
            return failure;
        if (succeeded == true && form(*window).cb_devices()->currentIndex() != 0)
            return QStringLiteral("entry 0 not selected after its open");
        return checkOpened(succeeded, before);
    }

    QString openButton()
    {
        if (form(*window).cb_devices()->count() == 0) {
            const QString before = status();
            form(*window).btn_opendevice()->click();
            return status() == before ? QString() : QStringLiteral("the button did something with an empty list");
        }
        TCCDThread *before = CCDThreadReader;
        const Watched index("ls_currentdeviceindex"), open("ls_opendevicebyindex");
        form(*window).btn_opendevice()->click();
        const int64_t reported = index.result().value_or(-1);
        if (status() == kClosed) {
            if (reported < 0)
                return QStringLiteral("closed while the driver reported no camera open");
            if (CCDThreadReader)
                return QStringLiteral("the worker outlived the close");
            if (form(*window).btn_opendevice()->text() != QLatin1String("Open Device"))
                return QStringLiteral("closed, yet the button reads '%1'").arg(form(*window).btn_opendevice()->text());
            if (shownState() != STATE_STOPPED)
                return QStringLiteral("closed, yet the start button reads '%1'").arg(startText());
            return {};
        }
        if (reported >= 0)
            return QStringLiteral("opened while the driver reported camera %1 open").arg(reported);
        std::optional<bool> succeeded;
        const QString failure = report(QString(), open, succeeded);
        return failure.isEmpty() ? checkOpened(succeeded, before) : failure;
    }

    QString mode(int index)
    {
        const Watched setMode("ls_setmode");
        form(*window).cb_mode()->setCurrentIndex(index);
        activateCurrent(form(*window).cb_mode());
        std::optional<bool> succeeded;
        const QString failure = report(QStringLiteral("SET MODE: "), setMode, succeeded);
        if (failure.isEmpty() && succeeded == true && index == MODE_ONE_SHOT && shownState() != STATE_STOPPED)
            return QStringLiteral("one-shot set, yet the start button reads '%1'").arg(startText());
        return failure;
    }

    QString startStop()
    {
        const int old = shownState();
        const auto row = std::find_if(std::begin(kStartStops), std::end(kStartStops),
                                      [old](const StartStop &r) { return r.before == old; });
        if (row == std::end(kStartStops))
            return QStringLiteral("the start button reads '%1'").arg(startText());
        const QString caption = startText();
        const Watched setState("ls_setstate");
        form(*window).btn_start()->click();
        std::optional<bool> succeeded;
        const QString failure = report(QStringLiteral("SET STATE: "), setState, succeeded);
        if (!failure.isEmpty())
            return failure;
        // The button flips what it shows when the driver takes the click: a
        // run state apart from the caption would show the same again.
        if (succeeded == true && shownState() != row->taken)
            return QStringLiteral("'%1' after a start or stop taken from '%2'").arg(startText(), caption);
        if (succeeded == false && (shownState() != row->refused || startText() != caption))
            return QStringLiteral("a refused start changed '%1' to '%2'").arg(caption, startText());
        return {};
    }

    QString start()
    {
        // A camera that reports itself running reads "Stop" already.
        for (int i = 0; i < 2 && shownState() == STATE_STOPPED; ++i) {
            maybeArm();
            if (const QString failure = startStop(); !failure.isEmpty())
                return failure;
        }
        return {};
    }

    QString slider(QSlider *slider, int low, int high, const QString &prefix, const std::string &op)
    {
        int value = slider->value();
        while (value == slider->value())
            value = low + pick(high - low + 1);
        const Watched set(op);
        slider->setValue(value);  // the move runs the handler
        std::optional<bool> succeeded;
        return report(prefix, set, succeeded);
    }

    QString fullScale()
    {
        const Watched set("ls_setadcconfig");
        form(*window).cb_fullscale()->setCurrentIndex(pick(static_cast<int>(FULL_SCALE_ENTRIES.size())));
        activateCurrent(form(*window).cb_fullscale());
        std::optional<bool> succeeded;
        return report(QStringLiteral("SET FULL SCALE: "), set, succeeded);
    }

    QString exposure()
    {
        const auto &[typed, sent] = kExposureTexts[static_cast<size_t>(pick(static_cast<int>(kExposureTexts.size())))];
        const Watched set("ls_setinttime");
        form(*window).ed_exptime()->setText(typed);
        form(*window).btn_exptime()->click();
        if (form(*window).ed_exptime()->text() != sent)
            return QStringLiteral("'%1' became '%2', not '%3'").arg(typed, form(*window).ed_exptime()->text(), sent);
        std::optional<bool> succeeded;
        return report(QStringLiteral("SET INT TIME: "), set, succeeded);
    }

    QString showInfo()
    {
        const QString before = status();
        info->FormShow();
        return status() == before ? QString() : QStringLiteral("the information window wrote the status line");
    }

    // The camera went away under the worker: unplugged, or its handle
    // dropped by the driver so that the driver reports none open.
    QString lose(bool unplug)
    {
        if (unplug ? sim_unplug() != SIM_OK : sim_set_device_count(SIM_DEFAULT_DEVICE_COUNT) != SIM_OK)
            return {};
        // Armed codes may keep the worker going for a few more passes, no longer.
        if (CCDThreadReader && !runEventsUntil([] { return !CCDThreadReader || CCDThreadReader->Finished(); }, kEndsByItselfMs))
            return QStringLiteral("the worker did not end after its camera went away");
        return {};
    }

    QString close()
    {
        if (form(*window).cb_devices()->count() > 0)
            return openButton();
        window->closeusbdevice();
        if (CCDThreadReader)
            return QStringLiteral("the worker outlived closeusbdevice");
        return shownState() == STATE_STOPPED ? QString()
                                             : QStringLiteral("closed, yet the start button reads '%1'").arg(startText());
    }

    QString recreate()
    {
        window.reset();
        info = nullptr;
        if (CCDThreadReader || fmMain)
            return QStringLiteral("the worker or the window outlived the window");
        if (!threads.atMost(0))
            return QStringLiteral("a worker thread outlived the window");
        if (chance(0.5))
            sim_fail_next("ls_initialize", chance(0.5) ? 0 : 1 + static_cast<uint32_t>(pick(100)), 1);
        const Watched initialise("ls_initialize");
        createWindow();
        if (!initialise.result())
            return QStringLiteral("a new window that does not initialise the driver");
        const QString expected = *initialise.result() != 0 ? kInitialised : QString();
        return status() == expected ? QString() : QStringLiteral("'%1' after initialisation").arg(status());
    }

    QString run(Step step)
    {
        switch (step) {
        case Step::Enumerate: return enumerate();
        case Step::OpenButton: return openButton();
        case Step::FreeRunning: return mode(MODE_FREE_RUNNING);
        case Step::Start: return start();
        case Step::Gain:
            return slider(form(*window).tb_gain(), GAIN_CODE_MIN, GAIN_CODE_MAX, QStringLiteral("SET GAIN: "), "ls_setadcpga1");
        case Step::Offset:
            return slider(form(*window).tb_offset(), OFFSET_POSITION_MIN, OFFSET_POSITION_MAX, QStringLiteral("SET OFFSET: "),
                          "ls_setadcoffset1");
        case Step::FullScale: return fullScale();
        case Step::Exposure: return exposure();
        case Step::Mode: return mode(pick(static_cast<int>(MODE_ENTRIES.size())));
        case Step::StartStop: return startStop();
        case Step::Info: return showInfo();
        case Step::Unplug: return lose(true);
        case Step::Replug: sim_replug(); return {};
        case Step::Drop: return lose(false);
        case Step::Close: return close();
        case Step::Recreate: return recreate();
        }
        return QStringLiteral("unknown step");
    }

    // What holds after every step, whatever the driver did.
    QString invariants()
    {
        if (shownState() < 0)
            return QStringLiteral("the start button reads '%1'").arg(startText());
        if (!threads.atMost(CCDThreadReader ? 1 : 0))
            return QStringLiteral("%1 worker threads running with %2 worker object")
                .arg(threads.count()).arg(CCDThreadReader ? "a" : "no");
        return {};
    }

    // Back to a closed camera with nothing armed, through the window's own close.
    QString endCycle()
    {
        sim_clear_failures();
        if (CCDThreadReader || ls_currentdeviceindex() >= 0)
            window->closeusbdevice();
        if (CCDThreadReader)
            return QStringLiteral("the worker outlived closeusbdevice");
        if (ls_currentdeviceindex() >= 0)
            return QStringLiteral("the camera is still open after closeusbdevice");
        if (!threads.atMost(0))
            return QStringLiteral("a worker thread outlived closeusbdevice");
        if (chance(0.5))
            sim_replug();
        return {};
    }

    QString why(int cycle, const QString &failure) const
    {
        return QStringLiteral("cycle %1: %2\n  after: %3").arg(cycle).arg(failure, trail.join(QStringLiteral(", ")));
    }

    std::vector<Step> plan(int cycle)
    {
        std::vector<Step> steps;
        steps.push_back(form(*window).cb_devices()->count() > 0 && chance(0.5) ? Step::OpenButton : Step::Enumerate);
        steps.push_back(Step::FreeRunning);
        steps.push_back(Step::Start);
        for (int i = pick(5); i > 0; --i)
            steps.push_back(kRandomSteps[static_cast<size_t>(pick(static_cast<int>(kRandomSteps.size())))]);
        steps.push_back(cycle % kRecreateEvery == kRecreateEvery - 1 ? Step::Recreate : Step::Close);
        for (Step extra : {Step::Unplug, Step::Replug})
            if (chance(0.15))
                steps.insert(steps.begin() + 1 + pick(static_cast<int>(steps.size())), extra);
        return steps;
    }

private slots:
    void initTestCase()
    {
        watchdog = std::make_unique<Watchdog>(kWatchdogLimit, "tst_stress");
        QLocale::setDefault(QLocale::c());
        QVERIFY(bindSimulatedDriver());
        sim_reset(kSeed);
        QCOMPARE(sim_set_min_line_period_us(0), SIM_OK);
        createWindow();
        QCOMPARE(status(), kInitialised);
        for (const auto &[code, text] : kDriverTexts)
            QCOMPARE(errorText(static_cast<uint32_t>(code)), text);
        for (const std::string &op : kOps)
            QCOMPARE(sim_fail_next(op.c_str(), 1, 0), SIM_OK);  // every operation can be armed
        threads.remember();
        QVERIFY(threads.count() <= 0);
    }

    void cleanupTestCase()
    {
        sim_clear_failures();
        window.reset();
        QVERIFY(!CCDThreadReader);
        watchdog.reset();
    }

    void cycles()
    {
        const int requested = qEnvironmentVariableIsSet("LINECAM_STRESS_CYCLES")
                                  ? qEnvironmentVariableIntValue("LINECAM_STRESS_CYCLES")
                                  : kDefaultCycles;
        QVERIFY2(requested > 0, "LINECAM_STRESS_CYCLES must be a positive number");
        QElapsedTimer clock;
        clock.start();
        int done = 0;
        for (; done < requested; ++done) {
            if (done >= kMinimumCycles && clock.elapsed() > kBudgetMs) {
                qInfo("time budget of %lld s used up: stopped after %d of %d cycles (at least %d always run)",
                      kBudgetMs / 1000, done, requested, kMinimumCycles);
                break;
            }
            trail.clear();
            for (Step step : plan(done)) {
                maybeArm();
                trail << QString::fromLatin1(stepName(step));
                QString failure = run(step);
                settle(step == Step::Start ? 5 : 1);
                if (failure.isEmpty())
                    failure = invariants();
                if (!failure.isEmpty())
                    QFAIL(qPrintable(why(done, failure)));
            }
            trail << QStringLiteral("end of cycle");
            if (const QString failure = endCycle(); !failure.isEmpty())
                QFAIL(qPrintable(why(done, failure)));
        }
        sim_stats stats{};
        QCOMPARE(sim_get_stats(&stats), SIM_OK);
        qInfo("%d cycles, %llu lines delivered, %llu shown", done, static_cast<unsigned long long>(stats.lines_delivered),
              static_cast<unsigned long long>(linesShown));
        // The camera streamed between the failures, or nothing was stressed.
        QVERIFY(stats.lines_delivered > static_cast<uint64_t>(done));
        QVERIFY(linesShown > 0);
    }
};

QTEST_MAIN(tst_stress)
#include "tst_stress.moc"
