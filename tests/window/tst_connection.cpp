/*
 * Runs the main window, TfmMain, against a scripted fake driver and checks what opening, reading
 * settings, streaming and closing do to the driver's call log and to the controls. A test scripts
 * the driver first, then clicks or presses keys, then compares log, status bar and captions. The
 * window reads frames on a worker thread that logs into the same fake driver, so exact call
 * sequences are compared for the main thread alone. The global CCDThreadReader stands for that
 * worker: it is set while a camera is open and must be null again after a close or once the window
 * is gone.
 */
#include "FakeDriver.h"
#include "main/chart/LineChart.h"
#include "main/UnitMain.h"
#include "RunState.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <QtTest>

#include <memory>
#include <thread>

using namespace UnitCameraDefs;

namespace {

// Filters the log by the calling thread. The worker's pipe calls land between the window's own
// calls at moments that vary from run to run, so just the main thread's calls have an order that
// can be compared exactly.
std::vector<std::string> uiOps()
{
    std::vector<std::string> names;
    const auto mainThread = std::this_thread::get_id();
    for (const FakeCall &c : fakeDriver().calls())
        if (c.thread == mainThread)
            names.push_back(c.op);
    return names;
}

// The order matters: the lists are compared element by element, and these six reads come between
// the open and the fetch of the status text.
const std::vector<std::string> kSyncReads = {"ls_getadcconfig", "ls_getadcpga1", "ls_getadcoffset1",
                                             "ls_getinttime",   "ls_getstate",   "ls_getmode"};

// What the controls show after the camera's settings were read.
struct Controls {
    QString fullScale;
    int gain;
    QString gainLabel;
    int offset;
    QString offsetLabel;
    QString exposure;
    // Caption of the start button, which reads "Stop" when the state read from the camera is 1 or
    // 2.
    QString caption;
    QString mode;
};

// Joins the parts in order, so that kSyncReads can be spliced into a longer literal sequence.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

// Lets QTest carry a Controls value through a data column and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, after the complete type and outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Controls)

class tst_connection : public QObject
{
    Q_OBJECT

    Watchdog watchdog{Watchdog::kRunLimit, "tst_connection"};
    // Declared before seen, which is built on a raw pointer to this window, so that destruction in
    // reverse order also drops seen first.
    std::unique_ptr<TfmMain> window;
    std::unique_ptr<TLinesSeen> seen;  // the lines the window hands its chart

    QString status() const { return statusText(form(*window).StatusBar1()); }

    // Enumerating also opens the first camera, so one click gives a running worker. A check that
    // fails in here returns from this helper alone; the calling test carries on with the failure
    // already recorded.
    void openByEnum()
    {
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(CCDThreadReader->FActive.load());
    }

private slots:
    void initTestCase()
    {
        // The expected texts have a decimal point, as in "1.7339 V/V", so the machine's own locale
        // must not decide how numbers are written.
        QLocale::setDefault(QLocale::c());
        QVERIFY(bindFakeDriver());
    }

    void init()
    {
        // The order counts: the driver is reset before the window is built, so that results
        // scripted by the previous test can't reach the constructor, and the log is cleared last,
        // so that a test sees no calls from the set-up. openWithEmptyListDoesNothing relies on
        // that empty log.
        fakeDriver().reset();
        window = std::make_unique<TfmMain>();
        seen = std::make_unique<TLinesSeen>(window.get());
        fakeDriver().clearCalls();
    }

    void cleanup()
    {
        // The observer goes before the window it was attached to. After that the window's
        // destructor alone must have ended the worker and cleared both globals, whatever state the
        // test left behind.
        seen.reset();
        window.reset();
        QVERIFY(!CCDThreadReader);
        QVERIFY(!fmMain);
    }

    void enumOpensFirstCamera()
    {
        openByEnum();
        // The fake driver lists two cameras here, hence two pairs of name and serial number before
        // the open.
        QCOMPARE(uiOps(), concat({{"ls_currentdeviceindex", "ls_enumdevices", "ls_getproductname", "ls_getserialnumber",
                                   "ls_getproductname", "ls_getserialnumber", "ls_opendevicebyindex"},
                                  kSyncReads,
                                  {"ls_geterrorstring"}}));
        // The worker begins only after the six reads and uses nothing but the pipe.
        // It is marked active just before its first read: wait for that read.
        QVERIFY(fakeDriver().waitForCount("ls_getpipe", 1, std::chrono::seconds(10)));
        // Works on a copy, since the worker may go on logging while the loop runs.
        const auto calls = fakeDriver().calls();
        // Starting at calls.size() means "no worker call found"; the check after the loop rejects
        // that value, so a log without worker calls can't pass unnoticed.
        size_t lastRead = 0, firstWorker = calls.size();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].op == "ls_getmode")
                lastRead = i;
            if (calls[i].thread != std::this_thread::get_id()) {
                firstWorker = std::min(firstWorker, i);
                QVERIFY(calls[i].op == "ls_getpipe" || calls[i].op == "ls_waitforpipe");
                // 4096 bytes are one whole line: 2048 pixels of two bytes. The wait's 1000 is the
                // same number as the reader's FTimeOut checked at the end.
                if (calls[i].op == "ls_getpipe")
                    QCOMPARE(calls[i].args, std::vector<int64_t>{4096});
                else
                    QCOMPARE(calls[i].args, std::vector<int64_t>{1000});
            }
        }
        QVERIFY(firstWorker > lastRead && firstWorker < calls.size());
        // The reads that take the device argument get it.
        for (const FakeCall &c : calls)
            if (c.op == "ls_getinttime" || c.op == "ls_getstate" || c.op == "ls_getmode")
                QCOMPARE(c.args, std::vector<int64_t>{10});
        QCOMPARE(form(*window).cb_devices()->count(), 2);
        QCOMPARE(form(*window).cb_devices()->itemText(0), QStringLiteral("Cam0 SN0"));
        QCOMPARE(form(*window).cb_devices()->itemText(1), QStringLiteral("Cam1 SN1"));
        QCOMPARE(form(*window).cb_devices()->currentIndex(), 0);
        QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Close Device"));
        QCOMPARE(status(), QStringLiteral("OK"));
        QCOMPARE(CCDThreadReader->FTimeOut, 1000u);
    }

    void closeEndsConnection()
    {
        openByEnum();
        fakeDriver().clearCalls();
        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
        QCOMPARE(fakeDriver().waitTimeouts, 0);  // the close woke the worker's wait
        // The window asks which camera is current before it closes. A close fetches no error text,
        // unlike an open, because the status line is a fixed one.
        QCOMPARE(uiOps(), (std::vector<std::string>{"ls_currentdeviceindex", "ls_closedevice"}));
        QVERIFY(!CCDThreadReader);
        QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Open Device"));
        QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
    }

    void endingStops_data()
    {
        QTest::addColumn<bool>("byPick");
        QTest::newRow("Close Device") << false;
        QTest::newRow("a pick while open") << true;
    }

    // Nothing runs once the camera is closed: the start button reads
    // "Start" again and its next click starts.
    void endingStops()
    {
        QFETCH(bool, byPick);
        openByEnum();
        // A click that starts gives 1 here. Getting 1 again after the close shows that the window
        // dropped its running state and didn't just change the caption.
        QCOMPARE(sentByStartClick(*window), 1);
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));
        if (byPick) {
            form(*window).cb_devices()->setFocus();
            // Moves the selection from camera 0 to camera 1, which counts as a pick by the user.
            // With a camera open that closes it, just as the button does.
            QTest::keyClick(form(*window).cb_devices(), Qt::Key_Down);
        } else {
            QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
        }
        QVERIFY(!CCDThreadReader);
        QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QCOMPARE(sentByStartClick(*window), 1);
    }

    void enumWhileOpenReopens()
    {
        openByEnum();
        fakeDriver().clearCalls();
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        // The close has to come before the new enumeration; from there on the sequence equals that
        // of a first enumeration.
        QCOMPARE(uiOps(), concat({{"ls_currentdeviceindex", "ls_closedevice", "ls_enumdevices", "ls_getproductname",
                                   "ls_getserialnumber", "ls_getproductname", "ls_getserialnumber", "ls_opendevicebyindex"},
                                  kSyncReads,
                                  {"ls_geterrorstring"}}));
        QVERIFY(CCDThreadReader);
        QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Close Device"));
        QCOMPARE(status(), QStringLiteral("OK"));
    }

    // The open button never reads "Close Device" while nothing is open.
    void enumWhileOpenFailedReopen()
    {
        openByEnum();
        // Set after the first open has succeeded, so that it is the reopening that fails. The old
        // camera is closed by then, which leaves nothing open and nothing selected.
        fakeDriver().setResult("ls_opendevicebyindex", 5);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QVERIFY(!CCDThreadReader);
        QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Open Device"));
        QCOMPARE(form(*window).cb_devices()->currentIndex(), -1);
        QCOMPARE(status(), QStringLiteral("fake error 5"));
    }

    // Picking another camera while one is open only closes.
    void pickWhileOpenOnlyCloses()
    {
        openByEnum();
        // Camera 0 must be closed first, because a pick while a camera is open would close it and
        // not open camera 1.
        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);  // close camera 0
        form(*window).cb_devices()->setFocus();
        QTest::keyClick(form(*window).cb_devices(), Qt::Key_Down);          // pick camera 1: opens it
        QCOMPARE(form(*window).cb_devices()->currentIndex(), 1);
        QVERIFY(CCDThreadReader);
        // The error text is fetched last in an open, after the six reads, so finding it at the end
        // shows that the whole open ran.
        QCOMPARE(uiOps().back(), std::string("ls_geterrorstring"));
        fakeDriver().clearCalls();
        QTest::keyClick(form(*window).cb_devices(), Qt::Key_Up);            // pick camera 0: closes 1
        QCOMPARE(uiOps(), (std::vector<std::string>{"ls_currentdeviceindex", "ls_closedevice"}));
        QVERIFY(!CCDThreadReader);
        QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
        QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Open Device"));
        // Without this the search below could stop at an earlier open and compare the wrong index.
        fakeDriver().clearCalls();
        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);  // now camera 0 opens
        const auto calls = fakeDriver().calls();
        const auto open = std::find_if(calls.begin(), calls.end(), [](const FakeCall &c) { return c.op == "ls_opendevicebyindex"; });
        QVERIFY(open != calls.end());
        QCOMPARE(open->args, std::vector<int64_t>{0});
        QVERIFY(CCDThreadReader);
    }

    // Nothing was enumerated, so the list is empty and the click must end before any driver call.
    // The status still shows the text the window started with.
    void openWithEmptyListDoesNothing()
    {
        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
        QVERIFY(fakeDriver().calls().empty());
        QCOMPARE(status(), QStringLiteral("APPLICATION INITIALIZED"));
    }

    void failedAutoOpenThenClickPassesMinusOne()
    {
        // Both the automatic open and the click after it have to fail with 5.
        fakeDriver().setResult("ls_opendevicebyindex", 5, 2);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("fake error 5"));
        QCOMPARE(form(*window).cb_devices()->currentIndex(), -1);
        QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Open Device"));
        fakeDriver().clearCalls();
        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
        const auto calls = fakeDriver().calls();
        // The open is the second call that the click makes, hence index 1. The failed open left
        // the list without a selection, and that -1 reaches the driver unchanged.
        QCOMPARE(calls[1].op, std::string("ls_opendevicebyindex"));
        QCOMPARE(calls[1].args, std::vector<int64_t>{-1});
        QCOMPARE(status(), QStringLiteral("fake error 5"));
        QVERIFY(!CCDThreadReader);
    }

    void deviceCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("listed");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("negative") << -3 << 0;
        QTest::newRow("one") << 1 << 1;
        // As a signed byte 200 would turn into -56 and look like no camera at all; 256 would turn
        // into 0 in any byte.
        QTest::newRow("200, past a signed byte") << 200 << 200;
        QTest::newRow("256") << 256 << 256;
        // The list is capped at 1024 entries, so an absurd count can't make the window loop two
        // thousand million times.
        QTest::newRow("absurd") << 2147483647 << 1024;
    }

    void deviceCount()
    {
        QFETCH(int, count);
        QFETCH(int, listed);
        fakeDriver().setDevices(count);
        // A failing open keeps the worker out of this test and gives a status text that differs
        // from the one for an empty list.
        fakeDriver().setResult("ls_opendevicebyindex", 5);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QCOMPARE(form(*window).cb_devices()->count(), listed);
        QCOMPARE(status(), listed ? QStringLiteral("fake error 5") : QStringLiteral("NO USB DEVICES ATTACHED!"));
        // However long the list is, one open is tried, and none when nothing is listed.
        QCOMPARE(fakeDriver().count("ls_opendevicebyindex"), listed ? 1 : 0);
        if (listed)
            QCOMPARE(form(*window).cb_devices()->itemText(listed - 1), QStringLiteral("Cam%1 SN%1").arg(listed - 1));
    }

    // Each row after the first differs from "all succeed" just in the fields fed by the read that
    // fails. One read can feed several: the gain read sets both slider and label.
    void syncParam_data()
    {
        QTest::addColumn<QString>("failing");  // the read that fails, if any
        QTest::addColumn<Controls>("shown");
        // A failed read leaves its controls as the window starts.
        QTest::newRow("all succeed") << QString()
                << Controls{"4V", 32, "1.7339 V/V", -5, "-6.0 mV", "4294967295", "Stop", "EXT_TRIGGER"};
        QTest::newRow("ls_getadcconfig") << "ls_getadcconfig"
                << Controls{"2V", 32, "1.7339 V/V", -5, "-6.0 mV", "4294967295", "Stop", "EXT_TRIGGER"};
        QTest::newRow("ls_getadcpga1") << "ls_getadcpga1"
                << Controls{"4V", 0, "1.0000 V/V", -5, "-6.0 mV", "4294967295", "Stop", "EXT_TRIGGER"};
        QTest::newRow("ls_getadcoffset1") << "ls_getadcoffset1"
                << Controls{"4V", 32, "1.7339 V/V", 0, "0.0 mV", "4294967295", "Stop", "EXT_TRIGGER"};
        QTest::newRow("ls_getinttime") << "ls_getinttime"
                << Controls{"4V", 32, "1.7339 V/V", -5, "-6.0 mV", "10000", "Stop", "EXT_TRIGGER"};
        QTest::newRow("ls_getstate") << "ls_getstate"
                << Controls{"4V", 32, "1.7339 V/V", -5, "-6.0 mV", "4294967295", "Start", "EXT_TRIGGER"};
        QTest::newRow("ls_getmode") << "ls_getmode"
                << Controls{"4V", 32, "1.7339 V/V", -5, "-6.0 mV", "4294967295", "Stop", "FREE_RUNNING"};
    }

    // Each read fills its controls, a failed one leaves them, and nothing is sent back.
    void syncParam()
    {
        QFETCH(QString, failing);
        QFETCH(Controls, shown);
        FakeDriver &f = fakeDriver();
        f.setValue("ls_getadcconfig", 384);
        f.setValue("ls_getadcpga1", 32);
        // 261 is 256 + 5 and must show as -5, so the 256 bit is the sign and the low bits are the
        // magnitude. Nine-bit two's complement would give -251 instead. The label's -6.0 mV then
        // comes to 1.2 mV a step.
        f.setValue("ls_getadcoffset1", 261);
        // The largest unsigned 32-bit value; passing through a signed int on its way to the edit
        // field would show -1.
        f.setValue("ls_getinttime", 4294967295u);
        f.setValue("ls_getstate", 2);
        f.setValue("ls_getmode", 5);  // 5 AND 3 = 1
        if (!failing.isEmpty())
            f.setResult(failing.toStdString(), 3);
        openByEnum();
        QCOMPARE(form(*window).cb_fullscale()->currentText(), shown.fullScale);
        QCOMPARE(form(*window).tb_gain()->value(), shown.gain);
        QCOMPARE(form(*window).lb_gain()->text(), shown.gainLabel);
        QCOMPARE(form(*window).tb_offset()->value(), shown.offset);
        QCOMPARE(form(*window).lb_offset()->text(), shown.offsetLabel);
        QCOMPARE(form(*window).ed_exptime()->text(), shown.exposure);
        QCOMPARE(form(*window).btn_start()->text(), shown.caption);
        QCOMPARE(form(*window).cb_mode()->currentText(), shown.mode);
        // rfind with position 0 tests for the prefix "ls_set". Filling a control from code can
        // fire the same change signal as a user's edit, which must not write the value back to the
        // camera. The loop stands before the start click, since that click is meant to send.
        for (const std::string &op : f.ops())
            QVERIFY2(op.rfind("ls_set", 0) != 0, op.c_str());
        // The camera's state 2 (or none read) starts on a click, as 0 does.
        QCOMPARE(sentByStartClick(*window), 1);
    }

    // 3 AND 3 stays 3, and the mode list has no entry for it, so the selection is cleared and no
    // wrong mode is shown.
    void syncParamModeNoEntry()
    {
        fakeDriver().setValue("ls_getmode", 3);
        openByEnum();
        QCOMPARE(form(*window).cb_mode()->currentIndex(), -1);
    }

    // The second column is the smaller of bytes and 4096, halved and rounded down: 7 bytes give 3
    // pixels, 1 byte gives 0, and 100000 bytes give 2048.
    void frames_data()
    {
        QTest::addColumn<uint32_t>("bytes");
        QTest::addColumn<int>("updated");
        QTest::newRow("whole line") << 4096u << 2048;
        QTest::newRow("100 bytes") << 100u << 50;
        QTest::newRow("1 byte") << 1u << 0;
        QTest::newRow("0 bytes") << 0u << 0;
        QTest::newRow("more than the buffer") << 100000u << 2048;
        QTest::newRow("odd bytes") << 7u << 3;
    }

    // A frame writes its whole pixels in place, the rest keep theirs; in
    // one-shot mode every frame ends the acquisition as far as the window shows.
    void frames()
    {
        QFETCH(uint32_t, bytes);
        QFETCH(int, updated);
        fakeDriver().setValue("ls_getmode", 0);
        // State 1 makes the window open as already running, so that the first frame has a "Stop"
        // to end.
        fakeDriver().setValue("ls_getstate", 1);
        openByEnum();
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));
        // ramp(1000) rises by one a pixel, so pixel 5 reading 1005 shows that the frame has
        // arrived in place.
        fakeDriver().queueFrame({4096, ramp(1000)});
        QTRY_COMPARE(seen->At(5), 1005);
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QCOMPARE(sentByStartClick(*window), 1);  // the user starts it again
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));

        // Counted before the second frame is queued. One more read may be the one that takes this
        // frame, so two more are awaited before the hand-over counts as done.
        const int reads = fakeDriver().count("ls_getpipe");
        fakeDriver().queueFrame({bytes, ramp(20000)});
        // The worker reads again only after the hand-over has run.
        QTRY_VERIFY(fakeDriver().count("ls_getpipe") >= reads + 2);
        // The chart is handed the frame's whole pixels.
        QTRY_COMPARE(seen->Count(), 2);
        // A frame without a whole pixel still counts as a line: with 0 or 1 byte the chart gets an
        // empty one, and the acquisition ends all the same.
        QCOMPARE(seen->Newest(), ramp(20000, updated));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QCOMPARE(sentByStartClick(*window), 1);
    }

    // What the corner says of the live camera goes when it closes: its
    // saturated pixels and its rates. The last line stays on show.
    void closeDropsTheCornersCameraLines_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QString>("news");
        QTest::newRow("saturated pixels") << false << QStringLiteral("5 pixels saturated");
        QTest::newRow("rates") << true << QStringLiteral("lines/s");
    }
    void closeDropsTheCornersCameraLines()
    {
        QFETCH(bool, streaming);
        QFETCH(QString, news);
        std::vector<uint16_t> line = ramp(1000);
        // Pixels 100 to 104 get the highest count, which makes the five that the corner text must
        // report.
        std::fill_n(line.begin() + 100, 5, MAX_COUNT);
        if (streaming)
            fakeDriver().setEndlessFrames(true);
        else
            fakeDriver().queueFrame({4096, line});
        openByEnum();
        // The retried check uses a comma expression: it paints first, throws the picture away, and
        // then reads the corner text which that painting left.
        TLineChart *chart = form(*window).Chart1();
        // The window stays hidden: each look paints the chart as a redraw would.
        QTRY_VERIFY2((chart->grab(), chart->CornerText().contains(news)), qPrintable(chart->CornerText()));
        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("USB DEVICE CLOSED"));
        QVERIFY2(!chart->CornerText().contains(news), qPrintable(chart->CornerText()));
        QVERIFY(!chart->CornerText().contains(QStringLiteral("saturated")));
        // While streaming, the last line drawn before the close depends on timing, so just the
        // single queued frame can be compared.
        if (!streaming)
            QCOMPARE(drawnCounts(*chart), line);
    }

    void framesLeaveStartAloneOutsideOneShot()
    {
        fakeDriver().setValue("ls_getstate", 1);
        openByEnum();
        // The mode is left as the fake driver reports it after a reset, which is not one-shot, so
        // a frame must not end the acquisition.
        fakeDriver().queueFrame({4096, ramp(10)});
        QTRY_COMPARE(seen->At(0), 10);
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));
    }

    // A wait that reports the device gone ends the worker by itself; the
    // window notices: stopped, the driver's text for the code, the worker
    // released. The next open starts another.
    void deviceGoneEndsWorker()
    {
        fakeDriver().setValue("ls_getstate", 1);  // running as it opens
        fakeDriver().setWait(FakeWait::GoneAtOnce);
        // Clicks directly instead of calling openByEnum(), whose wait for an active worker could
        // miss this one: it may be over and released before the check looks.
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QTRY_COMPARE(status(), errorText(WAIT_DEVICE_GONE));
        QTRY_VERIFY(!CCDThreadReader);
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QCOMPARE(fakeDriver().count("ls_waitforpipe"), 1);
        QCOMPARE(fakeDriver().count("ls_closedevice"), 0);  // the button closes, as it reads
        fakeDriver().setCurrentIndex(-1);  // the driver lost the camera
        // Has to be set before the reopening; with GoneAtOnce still in force the next worker would
        // end at once as well.
        fakeDriver().setWait(FakeWait::Block);
        QTest::mouseClick(form(*window).btn_opendevice(), Qt::LeftButton);
        QVERIFY(CCDThreadReader);
        QTRY_VERIFY(CCDThreadReader->FActive.load());
        QCOMPARE(status(), QStringLiteral("OK"));
    }

    // Closing without a worker must not wait for one. The close still reaches the driver, and it
    // is the sole call logged on any thread.
    void stopAndWaitWithoutWorker()
    {
        window->closeusbdevice();
        QCOMPARE(fakeDriver().ops(), std::vector<std::string>{"ls_closedevice"});
    }

    // Opened and closed at once, the worker always ends. (That a worker
    // stopped before its loop never calls the driver is shown without a
    // race in tst_workerthread::stopBeforeStart.)
    void closeRightAfterOpen()
    {
        // Repeated because the moment at which the stop meets the starting thread varies from
        // round to round.
        for (int i = 0; i < 20; ++i) {
            form(*window).btn_enum()->click();
            window->closeusbdevice();
            QVERIFY(!CCDThreadReader);
            // Calling closeusbdevice() directly leaves the caption alone; it is the button's own
            // path that changes it. The next round can still enumerate and open.
            QCOMPARE(form(*window).btn_opendevice()->text(), QStringLiteral("Close Device"));
        }
        // Exactly one close a round: if an enumeration had still found a camera open, it would
        // have closed it too and the count would be higher.
        QCOMPARE(fakeDriver().count("ls_closedevice"), 20);
    }

    void closeWindowWhileStreaming()
    {
        fakeDriver().setEndlessFrames(true);
        QSignalSpy lines(window.get(), &TfmMain::lineTaken);
        openByEnum();
        // Waits for a few lines so that the close falls into running traffic and not into the
        // worker's start.
        QTRY_VERIFY(lines.count() > 2);
        window->close();
        QVERIFY(!CCDThreadReader);
        QCOMPARE(fakeDriver().count("ls_closedevice"), 1);
    }

    void destroyWindowWhileStreaming()
    {
        fakeDriver().setEndlessFrames(true);
        QSignalSpy lines(window.get(), &TfmMain::lineTaken);
        openByEnum();
        QTRY_VERIFY(lines.count() > 2);
        // Skips close() on purpose: the destructor has to end the worker by itself while frames
        // keep coming.
        window.reset();
        QVERIFY(!CCDThreadReader);
    }

    // Null texts are taken as empty ones. The camera's entry is then the bare space between name
    // and serial number, and the status line is empty.
    void nullTexts()
    {
        fakeDriver().setNullTexts(true);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QCOMPARE(form(*window).cb_devices()->itemText(0), QStringLiteral(" "));
        QCOMPARE(status(), QString());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated meta-object code is included
// below the class; without it the program would not link.
QTEST_MAIN(tst_connection)
#include "tst_connection.moc"
