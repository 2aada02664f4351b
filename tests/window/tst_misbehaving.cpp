// The driver at its worst, through the scriptable fake: byte counts beyond
// the buffer, null, huge, unterminated and marked-up texts, absurd device
// counts, and pipe waits that end the worker at once, return at once
// forever, ignore the close, or never return.
#include "FakeDriver.h"
#include "info/UnitInfo.h"
#include "main/chart/LineChart.h"
#include "main/UnitMain.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <time.h>

using namespace UnitCameraDefs;

namespace {

constexpr auto kWatchdogLimit = std::chrono::seconds(180);
// "Did not hang": far beyond any wait the program is allowed.
constexpr int kNoHangMs = 10000;
// A frame reader whose driver fails at once may cost the process no more
// than this share of a core: a bound on a busy loop, not a speed.
constexpr double kMaxIdleCpuShare = 0.05;
constexpr auto kCpuSpan = std::chrono::seconds(1);
constexpr int kManyCameras = 1000;
// Failing waits that return at once and grow the frame reader's pause
// (1, 2, 4 ... ms) to its longest, 100 ms, which no code path shortens.
constexpr int kPassingFailures = 10;
constexpr int kLongestPauseMs = 100;
// Frames that come after a passing error, each ready just after the wait:
// a reader that still paused would need kFramesAfterError pauses for them,
// over a minute and a half, against well under a second for one that does
// not, even on a loaded machine; kFramesAfterErrorMs lies far from both.
constexpr int kFramesAfterError = 1000;
constexpr int kFramesAfterErrorMs = 30000;
// Closes each made as a longest pause begins: the median of their times
// against half the pause, so that a close a busy machine delays now and
// then does not decide.
constexpr int kClosesInPause = 7;
constexpr size_t kHugeText = size_t(1) << 20;

#if defined(__unix__)
// A FIFO that tells whether anyone opened it to read: a label that loaded
// an image from it would block in that open until a writer came. The
// watcher comes as that writer, notes it, and lets the reader go on.
class FifoWatch
{
public:
    explicit FifoWatch(const QString &path) : fifoPath(QFile::encodeName(path))
    {
        made = ::mkfifo(fifoPath.constData(), 0600) == 0;
        watcher = std::thread([this] {
            while (!stopping.load()) {
                const int fd = ::open(fifoPath.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened.store(true);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~FifoWatch() { Stop(); }

    bool Made() const { return made; }
    bool Opened()
    {
        Stop();
        return opened.load();
    }

private:
    void Stop()
    {
        stopping.store(true);
        if (watcher.joinable())
            watcher.join();
    }

    QByteArray fifoPath;
    bool made = false;
    std::atomic<bool> stopping{false};  //!< set by the test thread
    std::atomic<bool> opened{false};    //!< set by the watcher
    std::thread watcher;
};
#endif

// The process's CPU time against the wall clock over `span`, while this
// thread sleeps. mingw-w64 has the POSIX process clock too.
double processCpuShare(std::chrono::milliseconds span)
{
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
    const double cpu = double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
    return cpu / wall.count();
}

}  // namespace

class tst_misbehaving : public QObject
{
    Q_OBJECT

    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<TfmMain> window;
    std::unique_ptr<TLinesSeen> seen;  // the lines the window hands its chart

    QString status() const { return statusText(form(*window).StatusBar1()); }
    QWidget *statusPanel() const { return form(*window).StatusBar1()->findChild<QLabel *>(QStringLiteral("Panel0")); }

    void openByEnum()
    {
        form(*window).btn_enum()->click();
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(!CCDThreadReader || CCDThreadReader->FActive.load() || CCDThreadReader->Finished());
    }

    // A frame that streams again after the driver misbehaved.
    void streams(int base)
    {
        fakeDriver().queueFrame({4096, ramp(base, NUMBER_OF_PIXELS)});
        QTRY_COMPARE(seen->At(NUMBER_OF_PIXELS - 1), base + NUMBER_OF_PIXELS - 1);
    }

    void closeByButton()
    {
        form(*window).btn_opendevice()->click();
        QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
        QVERIFY(!CCDThreadReader);
        QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Open Device"));
    }

    // Opens again after a misbehaviour: frames stream, and the close joins.
    void reopenStreamsAndCloses(int base)
    {
        form(*window).btn_opendevice()->click();
        QCOMPARE(status(), QStringLiteral("OK"));
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(CCDThreadReader->FActive.load());
        streams(base);
        closeByButton();
        QVERIFY(!TWorkerThread::AbandonedRunning());
    }

    // A passing driver error: the frame read fails and the wait returns at once.
    static void passingErrorRows()
    {
        QTest::addColumn<uint32_t>("code");
        QTest::newRow("wait fails with 7") << 7u;
        QTest::newRow("wait says 0 with no frame to read") << 0u;
    }

private slots:
    void initTestCase()
    {
        watchdog = std::make_unique<Watchdog>(kWatchdogLimit, "tst_misbehaving");
        QLocale::setDefault(QLocale::c());
        QVERIFY(bindFakeDriver());
    }

    void cleanupTestCase() { watchdog.reset(); }

    void init()
    {
        fakeDriver().reset();
        window = std::make_unique<TfmMain>();
        seen = std::make_unique<TLinesSeen>(window.get());
    }

    void cleanup()
    {
        seen.reset();
        window.reset();
        QVERIFY(!CCDThreadReader);
    }

    void bytesBeyondCapacity_data()
    {
        QTest::addColumn<uint32_t>("bytes");
        QTest::newRow("one past the buffer") << 4097u;
        QTest::newRow("twice the buffer") << 8192u;
        QTest::newRow("largest signed") << 0x7FFFFFFFu;
        QTest::newRow("largest") << 0xFFFFFFFFu;
    }

    // The driver claims more than it was given room for: the whole line is
    // drawn and nothing past it is read or written (AddressSanitizer watches).
    void bytesBeyondCapacity()
    {
        QFETCH(uint32_t, bytes);
        openByEnum();
        fakeDriver().queueFrame({bytes, ramp(300, 2 * NUMBER_OF_PIXELS)});
        QTRY_COMPARE(seen->At(NUMBER_OF_PIXELS - 1), 300 + NUMBER_OF_PIXELS - 1);
        QCOMPARE(seen->Newest().size(), size_t(NUMBER_OF_PIXELS));
        QCOMPARE(seen->At(0), 300);
        for (const FakeCall &c : fakeDriver().calls())
            if (c.op == "ls_getpipe")
                QCOMPARE(c.args, std::vector<int64_t>{int64_t(PACKET_LENGTH)});
    }

    void nullTexts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("shown");
        QTest::newRow("enumerate") << "enumerate" << "";
        QTest::newRow("open button") << "open button" << "";
        QTest::newRow("mode") << "mode" << "SET MODE: ";
        QTest::newRow("exposure") << "exposure" << "SET INT TIME: ";
        QTest::newRow("gain") << "gain" << "SET GAIN: ";
        QTest::newRow("offset") << "offset" << "SET OFFSET: ";
        QTest::newRow("full scale") << "full scale" << "SET FULL SCALE: ";
        QTest::newRow("start") << "start" << "SET STATE: ";
        QTest::newRow("information window") << "information window" << "";
    }

    // Every text the driver gives (names, serials, sensor names, code texts)
    // comes back null: each reads as empty where it is shown.
    void nullTexts()
    {
        QFETCH(QString, action);
        QFETCH(QString, shown);
        fakeDriver().setNullTexts(true);
        openByEnum();
        QCOMPARE(form(*window).cb_devices()->count(), 2);
        QCOMPARE(form(*window).cb_devices()->itemText(0), QStringLiteral(" "));
        QCOMPARE(form(*window).cb_devices()->itemText(1), QStringLiteral(" "));
        QCOMPARE(status(), QString());

        TfmInfo info(window.get());
        const std::map<QString, std::function<void()>> actions = {
            {QStringLiteral("enumerate"), [&] { form(*window).btn_enum()->click(); }},
            {QStringLiteral("open button"),
             [&] {
                 form(*window).btn_opendevice()->click();
                 form(*window).btn_opendevice()->click();
             }},
            {QStringLiteral("mode"), [&] { activateCurrent(form(*window).cb_mode()); }},
            {QStringLiteral("exposure"), [&] { form(*window).btn_exptime()->click(); }},
            {QStringLiteral("gain"), [&] { form(*window).tb_gain()->setValue(40); }},
            {QStringLiteral("offset"), [&] { form(*window).tb_offset()->setValue(-40); }},
            {QStringLiteral("full scale"), [&] { activateCurrent(form(*window).cb_fullscale()); }},
            {QStringLiteral("start"), [&] { form(*window).btn_start()->click(); }},
            {QStringLiteral("information window"), [&] { info.FormShow(); }},
        };
        actions.at(action)();
        QCOMPARE(status(), shown);
        QVERIFY(CCDThreadReader);
        if (action == QLatin1String("information window")) {
            QCOMPARE(fakeDriver().count("ls_getsensorname"), 2);
            QCOMPARE(info.lb_lscb_type->text(), QString());
            QCOMPARE(info.lb_cbm_type->text(), QStringLiteral("CMB-"));
        }
    }

    void deviceCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("listed");
        QTest::newRow("lowest") << int(INT32_MIN) << 0;
        QTest::newRow("minus one") << -1 << 0;
        QTest::newRow("one past the cap") << 1025 << 1024;
        QTest::newRow("highest") << int(INT32_MAX) << 1024;
    }

    // The list is filled by asking the driver once per entry: a count the
    // list cannot take must not keep it asking.
    void deviceCount()
    {
        QFETCH(int, count);
        QFETCH(int, listed);
        fakeDriver().setDevices(count);
        form(*window).btn_enum()->click();
        QCOMPARE(form(*window).cb_devices()->count(), listed);
        QCOMPARE(fakeDriver().count("ls_getproductname"), listed);
        QCOMPARE(fakeDriver().count("ls_getserialnumber"), listed);
        QCOMPARE(fakeDriver().count("ls_opendevicebyindex"), listed ? 1 : 0);
        if (listed) {
            QCOMPARE(status(), QStringLiteral("OK"));
            QCOMPARE(form(*window).cb_devices()->itemText(listed - 1), QStringLiteral("Cam%1 SN%1").arg(listed - 1));
            QVERIFY(CCDThreadReader);
        } else {
            QCOMPARE(status(), QStringLiteral("NO USB DEVICES ATTACHED!"));
            QVERIFY(!CCDThreadReader);
        }
    }

    // The first wait after the worker's start reports the device gone: the
    // worker ends by itself, the window says so and goes on.
    void goneAtOnceAfterStart()
    {
        fakeDriver().setResult("ls_waitforpipe", WAIT_DEVICE_GONE, 1);
        openByEnum();
        QTRY_VERIFY(!CCDThreadReader);
        QCOMPARE(status(), errorText(WAIT_DEVICE_GONE));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QCOMPARE(fakeDriver().count("ls_waitforpipe"), 1);
        form(*window).btn_start()->click();
        QCOMPARE(status(), QStringLiteral("SET STATE: OK"));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));
        closeByButton();
        form(*window).btn_opendevice()->click();
        QCOMPARE(status(), QStringLiteral("OK"));
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(CCDThreadReader->FActive.load());
        streams(700);
        closeByButton();
    }

    // A wait that returns at once forever keeps the worker calling it; the UI
    // thread must still run its timers and handle a click meanwhile.
    void waitNeverWaits()
    {
        fakeDriver().setWait(FakeWait::TimeoutAtOnce);
        openByEnum();
        int ticksWhileSpinning = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (fakeDriver().count("ls_waitforpipe") > 0)
                ++ticksWhileSpinning;
            fakeDriver().clearCalls();  // the spinning worker would fill the record
        });
        ticker.start(10);
        QVERIFY(runEventsUntil([&] { return ticksWhileSpinning >= 20; }, kNoHangMs));

        // A click queued as input, as a user's would be.
        QPushButton *start = form(*window).btn_start();
        const QPointF centre = start->rect().center();
        const QPointF global = start->mapToGlobal(centre);
        QCoreApplication::postEvent(start, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                           Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(start, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                           Qt::NoButton, Qt::NoModifier));
        const int spinningBefore = ticksWhileSpinning;
        QVERIFY(runEventsUntil([&] { return status() == QLatin1String("SET STATE: OK"); }, kNoHangMs));
        QCOMPARE(start->text(), QStringLiteral("Stop"));
        QVERIFY(runEventsUntil([&] { return ticksWhileSpinning > spinningBefore; }, kNoHangMs));
        ticker.stop();

        QElapsedTimer clock;
        clock.start();
        closeByButton();
        QVERIFY2(clock.elapsed() < kNoHangMs, "the close of a spinning worker hung");
    }

    // A close that does not wake the waiting worker: the close lasts up to
    // the wait's time-out, and then everything works as before.
    void closeDoesNotWake()
    {
        fakeDriver().setWait(FakeWait::IgnoreClose);
        openByEnum();
        QVERIFY(fakeDriver().waitForCount("ls_waitforpipe", 1, std::chrono::milliseconds(kNoHangMs)));
        QElapsedTimer clock;
        clock.start();
        closeByButton();
        QVERIFY2(clock.elapsed() < kNoHangMs, "the close hung");
        QCOMPARE(fakeDriver().count("ls_closedevice"), 1);

        fakeDriver().setWait(FakeWait::Block);
        form(*window).btn_opendevice()->click();
        QCOMPARE(status(), QStringLiteral("OK"));
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(CCDThreadReader->FActive.load());
        streams(900);
        const int timeouts = fakeDriver().waitTimeouts;
        closeByButton();
        QCOMPARE(fakeDriver().waitTimeouts, timeouts);  // the close woke the wait
    }

    // A driver that lets its wait go only a while after the close: the
    // close waits for the worker within its bound and joins it, rather than
    // leave it to end by itself.
    void closeWokenLate()
    {
        fakeDriver().setWait(FakeWait::LateClose);
        openByEnum();
        QVERIFY(fakeDriver().waitForCount("ls_waitforpipe", 1, std::chrono::milliseconds(kNoHangMs)));
        closeByButton();
        const bool abandoned = TWorkerThread::AbandonedRunning();
        QTRY_VERIFY(!TWorkerThread::AbandonedRunning());  // whatever happened, it is gone before the next test
        QVERIFY2(!abandoned, "the close abandoned a worker that ended within its bound");
    }

    void markupShownAsText_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("status line: a driver text") << "status";
        QTest::newRow("status line: the load error's path") << "load error";
        QTest::newRow("device list") << "device list";
        QTest::newRow("information window") << "information window";
    }

    // Markup in a driver text, or in a path the program shows, is shown as
    // it is: the image it names is never opened.
    void markupShownAsText()
    {
#if !defined(__unix__)
        QSKIP("needs a FIFO");
#else
        QFETCH(QString, where);
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        FifoWatch fifo(dir.filePath(QStringLiteral("image")));
        QVERIFY(fifo.Made());
        const QString markup = QStringLiteral("<img src='image'><b>bold</b>");
        const std::string bytes = markup.toStdString();

        QWidget *shown = nullptr;  // where the text is drawn
        QString text;
        QString expected = markup;
        std::unique_ptr<TfmInfo> info;
        if (where == QLatin1String("status")) {
            fakeDriver().setText("ls_geterrorstring", bytes);
            form(*window).btn_enum()->click();
            shown = statusPanel();
            text = status();
        } else if (where == QLatin1String("load error")) {
            window.reset();
            const QString path = dir.filePath(markup) + QLatin1Char('/') + driverFileName();
            QVERIFY(!loadDriverFile(path));
            window = std::make_unique<TfmMain>();
            QVERIFY(bindFakeDriver());
            shown = statusPanel();
            text = status();
            expected = QStringLiteral("cannot load %1: file not found").arg(QDir::toNativeSeparators(path));
        } else if (where == QLatin1String("device list")) {
            fakeDriver().setText("ls_getproductname", bytes);
            form(*window).btn_enum()->click();
            form(*window).cb_devices()->showPopup();
            shown = form(*window).cb_devices()->view();
            text = form(*window).cb_devices()->itemText(0);
            expected = markup + QStringLiteral(" SN0");
        } else {
            fakeDriver().setText("ls_getsensorname", bytes);
            info = std::make_unique<TfmInfo>(window.get());
            info->FormShow();
            shown = info.get();
            text = info->lb_lscb_type->text();
        }
        QVERIFY(shown);
        shown->grab();  // laid out and drawn, as the user would see it
        form(*window).cb_devices()->hidePopup();
        QDir::setCurrent(before);
        QCOMPARE(text, expected);
        QVERIFY2(!fifo.Opened(), "a driver text was read as markup and its image loaded");
#endif
    }

    void longTexts_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<bool>("unterminated");
        QTest::newRow("product names of 1 MB") << "ls_getproductname" << qulonglong(kHugeText) << false;
        QTest::newRow("serial numbers of 1 MB") << "ls_getserialnumber" << qulonglong(kHugeText) << false;
        QTest::newRow("code texts of 1 MB") << "ls_geterrorstring" << qulonglong(kHugeText) << false;
        QTest::newRow("sensor names of 1 MB") << "ls_getsensorname" << qulonglong(kHugeText) << false;
        QTest::newRow("product names one past the bound") << "ls_getproductname" << qulonglong(MAX_DRIVER_TEXT + 1) << false;
        QTest::newRow("product names ending at the bound, unterminated")
            << "ls_getproductname" << qulonglong(MAX_DRIVER_TEXT) << true;
        QTest::newRow("code texts ending past the bound, unterminated")
            << "ls_geterrorstring" << qulonglong(2 * MAX_DRIVER_TEXT) << true;
    }

    // A thousand cameras whose texts are huge or lack their end: each is cut
    // to the bound, and nothing past the bound is read (AddressSanitizer
    // watches the unterminated ones).
    void longTexts()
    {
        QFETCH(QString, op);
        QFETCH(qulonglong, bytes);
        QFETCH(bool, unterminated);
        fakeDriver().setDevices(kManyCameras);
        fakeDriver().setText(op.toStdString(), std::string(bytes, 'N'), unterminated);
        const QString cut(int(std::min<qulonglong>(bytes, MAX_DRIVER_TEXT)), QLatin1Char('N'));
        const auto shown = [&](const char *which, const QString &otherwise) { return op == QLatin1String(which) ? cut : otherwise; };

        openByEnum();
        QCOMPARE(form(*window).cb_devices()->count(), kManyCameras);
        for (int i = 0; i < kManyCameras; ++i)
            QCOMPARE(form(*window).cb_devices()->itemText(i), shown("ls_getproductname", QStringLiteral("Cam%1").arg(i)) +
                                                          QLatin1Char(' ') + shown("ls_getserialnumber", QStringLiteral("SN%1").arg(i)));
        QCOMPARE(status(), shown("ls_geterrorstring", QStringLiteral("OK")));
        TfmInfo info(window.get());
        info.FormShow();
        QCOMPARE(info.lb_lscb_type->text(), shown("ls_getsensorname", QStringLiteral("Sensor3")));
        QCOMPARE(info.lb_cbm_type->text(), QStringLiteral("CMB-") + shown("ls_getsensorname", QStringLiteral("Sensor7")));
    }

    void failingWaitCostsNoCore_data()
    {
        QTest::addColumn<uint32_t>("code");
        QTest::newRow("0 with no frame to read") << 0u;
        QTest::newRow("7") << 7u;
        QTest::newRow("largest but one") << 0xFFFFFFFEu;
    }

    // The frame read fails and the wait returns at once, for good: the
    // worker pauses between passes instead of spinning, frames that come
    // again flow at once, and a close still joins the worker.
    void failingWaitCostsNoCore()
    {
        QFETCH(uint32_t, code);
        fakeDriver().setResult("ls_waitforpipe", code);
        openByEnum();
        QVERIFY(fakeDriver().waitForCount("ls_waitforpipe", 1, std::chrono::milliseconds(kNoHangMs)));
        const double share = processCpuShare(kCpuSpan);
        QVERIFY2(share < kMaxIdleCpuShare, qPrintable(QStringLiteral("%1 % of a core").arg(share * 100)));
        QVERIFY(CCDThreadReader->FActive.load());
        streams(400);
        streams(500);
        closeByButton();
        QVERIFY(!TWorkerThread::AbandonedRunning());
    }

    void framesAfterPassingErrorComeAtOnce_data() { passingErrorRows(); }
    void closeCutsPauseShort_data() { passingErrorRows(); }

    // The frame read fails and the wait returns at once, a few times, so the
    // reader's pause grows to its longest; then each frame is ready as soon
    // as the reader waits for it. Once a frame has come the pause is over:
    // every frame then reaches the chart at once, not a pause later.
    void framesAfterPassingErrorComeAtOnce()
    {
        QFETCH(uint32_t, code);
        fakeDriver().setResult("ls_waitforpipe", code, kPassingFailures);
        fakeDriver().setWait(FakeWait::FrameEachWait);
        int received = 0;
        connect(window.get(), &TfmMain::lineTaken, this, [&received] { ++received; });
        openByEnum();
        QVERIFY2(runEventsUntil([&] { return received >= kFramesAfterError; }, kFramesAfterErrorMs),
                 qPrintable(QStringLiteral("%1 frames reached the chart").arg(received)));
        closeByButton();
        QVERIFY(fakeDriver().count("ls_waitforpipe") >= kPassingFailures + kFramesAfterError);
    }

    // The same failing wait for good, so that the pause stays at its longest:
    // a close that comes as a pause begins ends the worker at once instead of
    // waiting the pause out.
    void closeCutsPauseShort()
    {
        QFETCH(uint32_t, code);
        fakeDriver().setResult("ls_waitforpipe", code);
        std::vector<qint64> closeNs;
        for (int i = 0; i < kClosesInPause; ++i) {
            if (i == 0)
                openByEnum();
            else
                form(*window).btn_opendevice()->click();
            QVERIFY(CCDThreadReader);
            // The wait just recorded returns at once, and the longest pause follows it.
            QVERIFY(fakeDriver().waitForCount("ls_waitforpipe", kPassingFailures, std::chrono::milliseconds(kNoHangMs)));
            QElapsedTimer clock;
            clock.start();
            closeByButton();
            closeNs.push_back(clock.nsecsElapsed());
            fakeDriver().clearCalls();
        }
        std::sort(closeNs.begin(), closeNs.end());
        const double medianMs = double(closeNs[closeNs.size() / 2]) / 1e6;
        QVERIFY2(medianMs < kLongestPauseMs / 2.0,
                 qPrintable(QStringLiteral("a close took %1 ms (median) against a %2 ms pause").arg(medianMs).arg(kLongestPauseMs)));
    }

    void closeWithDriverStuck_data()
    {
        QTest::addColumn<QString>("stuckIn");
        QTest::newRow("a wait that never returns") << "ls_waitforpipe";
        QTest::newRow("a frame read that never returns") << "ls_getpipe";
    }

    // The driver keeps the worker and breaks its time-out: the close gives up
    // on the worker after two time-outs, and the worker, once the driver lets
    // it go, writes into a buffer that is still there and draws nothing.
    void closeWithDriverStuck()
    {
        QFETCH(QString, stuckIn);
        const bool inWait = stuckIn == QLatin1String("ls_waitforpipe");
        if (inWait)
            fakeDriver().setWait(FakeWait::Never);
        else
            fakeDriver().holdGetPipe(true);
        form(*window).btn_enum()->click();
        QVERIFY(CCDThreadReader);
        QVERIFY(fakeDriver().waitForCount(stuckIn.toStdString(), 1, std::chrono::milliseconds(kNoHangMs)));

        QElapsedTimer clock;
        clock.start();
        closeByButton();
        QVERIFY2(clock.elapsed() < kNoHangMs, "the close hung");
        QCOMPARE(fakeDriver().count("ls_closedevice"), 1);
        QVERIFY(TWorkerThread::AbandonedRunning());

        fakeDriver().queueFrame({4096, ramp(800, NUMBER_OF_PIXELS)});
        if (inWait)
            fakeDriver().setWait(FakeWait::Block);
        else
            fakeDriver().holdGetPipe(false);
        QTRY_VERIFY(!TWorkerThread::AbandonedRunning());
        QCoreApplication::processEvents();
        QCOMPARE(seen->Count(), 0);
        reopenStreamsAndCloses(900);
    }

    // The real program, its window closed while its frame reader is stuck in
    // the driver, ends at once with status 0.
    void exitWithDriverStuck()
    {
#if !defined(__linux__) && !defined(_WIN32)
        QSKIP("copies the program beside a library named for this platform");
#else
        QTemporaryDir dir;
        const QString program = dir.filePath(QFileInfo(QStringLiteral(LINECAM_PROGRAM)).fileName());
        QVERIFY(QFile::copy(QStringLiteral(LINECAM_PROGRAM), program));
        QVERIFY(QFile::copy(QStringLiteral(LINECAM_AUTOPILOT_DRIVER), dir.filePath(driverFileName())));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.start(program, {});
        QVERIFY(run.waitForStarted());
        QVERIFY2(run.waitForFinished(2 * kNoHangMs), "the program did not end");
        const QByteArray out = run.readAllStandardOutput();
        const QByteArray err = run.readAllStandardError();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit, err.constData());
        QVERIFY2(run.exitCode() == 0, (out + err).constData());
        QVERIFY2(out.startsWith("closed in "), (out + err).constData());
        const int closeMs = out.mid(10).split(' ').value(0).toInt();
        QVERIFY2(closeMs < kNoHangMs, out.constData());
#endif
    }
};

QTEST_MAIN(tst_misbehaving)
#include "tst_misbehaving.moc"
