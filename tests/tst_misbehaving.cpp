// The driver at its worst, through the scriptable fake: byte counts beyond
// the buffer, null texts, absurd device counts, and pipe waits that end the
// worker at once, return at once forever, or ignore the close.
#include "FakeDriver.h"
#include "LineChart.h"
#include "TestSupport.h"
#include "UnitInfo.h"
#include "UnitMain.h"
#include "Watchdog.h"

#include <QLineSeries>
#include <QMouseEvent>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace UnitCameraDefs;

namespace {

constexpr auto kWatchdogLimit = std::chrono::seconds(180);
// "Did not hang": far beyond any wait the program is allowed.
constexpr int kNoHangMs = 10000;
// A close that the driver does wake must not wait out its 1000 ms time-out.

std::vector<uint16_t> ramp(int base, int count)
{
    std::vector<uint16_t> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint16_t>(base + i);
    return v;
}

}  // namespace

class tst_misbehaving : public QObject
{
    Q_OBJECT

    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<TfmMain> window;

    QString status() const { return statusText(window->StatusBar1); }

    void openByEnum()
    {
        window->btn_enum->click();
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(CCDThreadReader->FActive.load() || CCDThreadReader->Finished());
    }

    // A frame that streams again after the driver misbehaved.
    void streams(int base)
    {
        fakeDriver().queueFrame({4096, ramp(base, NUMBER_OF_PIXELS)});
        QTRY_COMPARE(window->Chart1->Points()[NUMBER_OF_PIXELS - 1].y(), double(base + NUMBER_OF_PIXELS - 1));
    }

    void closeByButton()
    {
        window->btn_opendevice->click();
        QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
        QVERIFY(!CCDThreadReader);
        QCOMPARE(window->btn_opendevice->text(), QStringLiteral("Open Device"));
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
    }

    void cleanup()
    {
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
        const quint64 redraws = window->Chart1->RedrawCount();
        fakeDriver().queueFrame({bytes, ramp(300, 2 * NUMBER_OF_PIXELS)});
        QTRY_COMPARE(window->Chart1->Points()[NUMBER_OF_PIXELS - 1].y(), double(300 + NUMBER_OF_PIXELS - 1));
        QTRY_VERIFY(window->Chart1->RedrawCount() > redraws);
        QCOMPARE(window->Chart1->Points().size(), NUMBER_OF_PIXELS);
        QCOMPARE(window->Series1->count(), NUMBER_OF_PIXELS);
        QCOMPARE(window->Series1->at(0).y(), 300.0);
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
        QCOMPARE(window->cb_devices->count(), 2);
        QCOMPARE(window->cb_devices->itemText(0), QStringLiteral(" "));
        QCOMPARE(window->cb_devices->itemText(1), QStringLiteral(" "));
        QCOMPARE(status(), QString());

        TfmInfo info(window.get());
        const std::map<QString, std::function<void()>> actions = {
            {QStringLiteral("enumerate"), [&] { window->btn_enum->click(); }},
            {QStringLiteral("open button"),
             [&] {
                 window->btn_opendevice->click();
                 window->btn_opendevice->click();
             }},
            {QStringLiteral("mode"), [&] { window->cb_modeChange(); }},
            {QStringLiteral("exposure"), [&] { window->btn_exptime->click(); }},
            {QStringLiteral("gain"), [&] { window->tb_gain->setValue(40); }},
            {QStringLiteral("offset"), [&] { window->tb_offset->setValue(-40); }},
            {QStringLiteral("full scale"), [&] { window->cb_fullscaleChange(); }},
            {QStringLiteral("start"), [&] { window->btn_start->click(); }},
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
        window->btn_enum->click();
        QCOMPARE(window->cb_devices->count(), listed);
        QCOMPARE(fakeDriver().count("ls_getproductname"), listed);
        QCOMPARE(fakeDriver().count("ls_getserialnumber"), listed);
        QCOMPARE(fakeDriver().count("ls_opendevicebyindex"), listed ? 1 : 0);
        if (listed) {
            QCOMPARE(status(), QStringLiteral("OK"));
            QCOMPARE(window->cb_devices->itemText(listed - 1), QStringLiteral("Cam%1 SN%1").arg(listed - 1));
            QVERIFY(CCDThreadReader);
        } else {
            QCOMPARE(status(), QStringLiteral("NO USB DEVICES ATTACHED!"));
            QVERIFY(!CCDThreadReader);
        }
    }

    // The first wait after the worker's start reports the device gone: the
    // worker ends by itself, and the window goes on as if nothing happened.
    void goneAtOnceAfterStart()
    {
        fakeDriver().setResult("ls_waitforpipe", WAIT_DEVICE_GONE, 1);
        openByEnum();
        QTRY_VERIFY(CCDThreadReader->Finished());
        QVERIFY(!CCDThreadReader->FActive.load());
        QCOMPARE(fakeDriver().count("ls_waitforpipe"), 1);
        window->btn_start->click();
        QCOMPARE(status(), QStringLiteral("SET STATE: OK"));
        QCOMPARE(window->btn_start->text(), QStringLiteral("Stop"));
        closeByButton();
        window->btn_opendevice->click();
        QCOMPARE(status(), QStringLiteral("OK"));
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(CCDThreadReader->FActive.load());
        streams(700);
        closeByButton();
    }

    // A wait that returns at once forever keeps the worker spinning; the UI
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
        QPushButton *start = window->btn_start;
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
        window->btn_opendevice->click();
        QCOMPARE(status(), QStringLiteral("OK"));
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(CCDThreadReader->FActive.load());
        streams(900);
        const int timeouts = fakeDriver().waitTimeouts;
        closeByButton();
        QCOMPARE(fakeDriver().waitTimeouts, timeouts);  // the close woke the wait
    }
};

QTEST_MAIN(tst_misbehaving)
#include "tst_misbehaving.moc"
