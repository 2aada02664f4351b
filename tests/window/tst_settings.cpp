// The acquisition settings as the user drives them: each control sends one
// encoded command and the status line shows the driver's answer. No camera is
// open; the actions do not ask, the fake driver answers.

#include "FakeDriver.h"
#include "main/UnitMain.h"
#include "RunState.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>

using namespace UnitCameraDefs;

namespace {

constexpr uint32_t kRefused = 5;  // any code but 0; the fake's text is "fake error 5"

QString driverAnswer(uint32_t code)
{
    return code == RET_OK ? QStringLiteral("OK") : QStringLiteral("fake error %1").arg(code);
}

// The UI thread's driver calls as "op(arg,...)", space separated: readable
// when a comparison fails.
QString trace()
{
    QStringList out;
    const auto ui = std::this_thread::get_id();
    for (const FakeCall &c : fakeDriver().calls()) {
        if (c.thread != ui)
            continue;
        QStringList args;
        for (int64_t a : c.args)
            args << QString::number(a);
        out << QString::fromStdString(c.op) + u'(' + args.join(u',') + u')';
    }
    return out.join(u' ');
}

// One command and the look-up of its result's text.
QString command(const char *op, std::initializer_list<int64_t> args, uint32_t result = RET_OK)
{
    QStringList a;
    for (int64_t v : args)
        a << QString::number(v);
    return QStringLiteral("%1(%2) ls_geterrorstring(%3)").arg(QLatin1String(op), a.join(u','), QString::number(result));
}

QString commands(const char *op, const QList<int> &values)
{
    QStringList out;
    for (int v : values)
        out << command(op, {v});
    return out.join(u' ');
}

// One of the two sliders: its controls, the command it sends, and what a
// position sends and shows, read from the rules rather than from the
// program: the gain code is the position; the offset goes out in
// sign-magnitude (256 + |p| below 0) at 1.2 mV a step, shown within +-300 mV.
struct Slider {
    const char *name, *label, *setter, *statusPrefix;
    int (*code)(int position);
    QString (*text)(int position);
};

const Slider kGain{"tb_gain", "lb_gain", "ls_setadcpga1", "SET GAIN: ", [](int position) { return position; },
                   [](int position) {
                       return QString::asprintf("%.4f V/V", 6.0 / ((63.0 - position) / 63.0 * 5.0 + 1.0));
                   }};
const Slider kOffset{"tb_offset", "lb_offset", "ls_setadcoffset1", "SET OFFSET: ",
                     [](int position) { return position >= 0 ? position : 256 - position; },
                     [](int position) {
                         return QString::asprintf("%.1f mV", std::clamp(position * 1.2, -300.0, 300.0));
                     }};

// Where the handle is drawn; QSlider keeps its own style option to itself.
QRect handleRect(const QSlider *s)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_All;
    opt.orientation = s->orientation();
    if (s->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    opt.upsideDown = s->invertedAppearance() != (s->layoutDirection() == Qt::RightToLeft);
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
}

}  // namespace

Q_DECLARE_METATYPE(const Slider *)

class tst_settings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TfmMain> window;
    // Each row, its window's end included: a close that hangs fails within
    // seconds, with the threads' stacks.
    std::unique_ptr<Watchdog> rowWatchdog;

    QString status() const { return statusText(form(*window).StatusBar1()); }

    QSlider *sliderOf(const Slider *c) const { return window->findChild<QSlider *>(QLatin1String(c->name)); }
    QLabel *labelOf(const Slider *c) const { return window->findChild<QLabel *>(QLatin1String(c->label)); }
    static QString statusOf(const Slider *c, uint32_t result)
    {
        return QLatin1String(c->statusPrefix) + driverAnswer(result);
    }

    // The run state reached as a user does: 1 by a click on Start, any
    // other by a camera that reports it when opened. The record starts anew.
    void reachRunState(int state)
    {
        if (state == STATE_RUNNING) {
            QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
            QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));
        } else if (state != STATE_STOPPED) {
            fakeDriver().setValue("ls_getstate", static_cast<uint32_t>(state));
            QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
            QVERIFY(CCDThreadReader);
        }
        fakeDriver().clearCalls();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY(bindFakeDriver());
    }

    void init()
    {
        rowWatchdog = std::make_unique<Watchdog>(
            kHangLimit, QStringLiteral("tst_settings::%1(%2)")
                            .arg(QLatin1String(QTest::currentTestFunction()), QLatin1String(QTest::currentDataTag()))
                            .toStdString());
        fakeDriver().reset();
        window = std::make_unique<TfmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        fakeDriver().clearCalls();
    }

    void cleanup()
    {
        window.reset();
        rowWatchdog.reset();
        // Left set after its window has gone, the reader is a deleted
        // worker that the next window would stop again: fail here, once.
        const bool readerLeft = CCDThreadReader;
        CCDThreadReader = nullptr;
        QVERIFY(!readerLeft);
    }

    // ---- exposure ------------------------------------------------------------

    void exposure_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<quint32>("sent");

        QTest::newRow("decimal") << "25000" << 25000u;
        QTest::newRow("zero") << "0" << 0u;
        QTest::newRow("leading zeros") << "007" << 7u;
        QTest::newRow("not a number") << "abc" << 10000u;
        QTest::newRow("digits then letters") << "12ab" << 10000u;
        QTest::newRow("empty") << "" << 10000u;
        QTest::newRow("blanks only") << "   " << 10000u;
        QTest::newRow("leading blank") << " 12" << 12u;
        QTest::newRow("trailing blank") << "12 " << 10000u;
        QTest::newRow("blank after sign") << "- 5" << 10000u;
        QTest::newRow("plus sign") << "+5" << 5u;
        QTest::newRow("two signs") << "+-5" << 10000u;
        QTest::newRow("minus one") << "-1" << 4294967295u;
        QTest::newRow("int32 max") << "2147483647" << 2147483647u;
        QTest::newRow("int32 min") << "-2147483648" << 2147483648u;
        QTest::newRow("past int32 max") << "2147483648" << 10000u;
        QTest::newRow("past int32 min") << "-2147483649" << 10000u;
        QTest::newRow("dollar hex") << "$2710" << 10000u;
        QTest::newRow("all ones hex") << "$FFFFFFFF" << 4294967295u;
        QTest::newRow("0x hex") << "0x1f" << 31u;
        QTest::newRow("0X hex") << "0XFF" << 255u;
        QTest::newRow("x hex") << "x10" << 16u;
        QTest::newRow("X hex") << "X10" << 16u;
        QTest::newRow("0x without digits") << "0x" << 10000u;
        QTest::newRow("dollar without digits") << "$" << 10000u;
        QTest::newRow("negative hex") << "-$1" << 4294967295u;
        QTest::newRow("nine hex digits") << "$123456789" << 10000u;
        QTest::newRow("hex with a bad digit") << "$12G4" << 10000u;
    }

    // What the user typed is replaced by the value sent, in unsigned decimal.
    void exposure()
    {
        QFETCH(QString, typed);
        QFETCH(quint32, sent);

        form(*window).ed_exptime()->setFocus();
        QTest::keyClick(form(*window).ed_exptime(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form(*window).ed_exptime(), Qt::Key_Backspace);
        QTest::keyClicks(form(*window).ed_exptime(), typed);
        QCOMPARE(form(*window).ed_exptime()->text(), typed);
        QCOMPARE(trace(), QString());  // typing alone sends nothing

        QTest::mouseClick(form(*window).btn_exptime(), Qt::LeftButton);
        QCOMPARE(trace(), command("ls_setinttime", {sent, 10}));
        QCOMPARE(form(*window).ed_exptime()->text(), QString::number(sent));
        QCOMPARE(status(), QStringLiteral("SET INT TIME: OK"));
    }

    // The field's default action is the button's.
    void exposureOnReturn_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void exposureOnReturn()
    {
        QFETCH(int, key);
        form(*window).ed_exptime()->setFocus();
        form(*window).ed_exptime()->setText(QStringLiteral("$2710"));
        QTest::keyClick(form(*window).ed_exptime(), Qt::Key(key));
        QCOMPARE(trace(), command("ls_setinttime", {10000, 10}));
        QCOMPARE(form(*window).ed_exptime()->text(), QStringLiteral("10000"));
        QCOMPARE(status(), QStringLiteral("SET INT TIME: OK"));
    }

    void exposureRefused()
    {
        fakeDriver().setResult("ls_setinttime", kRefused);
        form(*window).ed_exptime()->setText(QStringLiteral("-1"));
        QTest::mouseClick(form(*window).btn_exptime(), Qt::LeftButton);
        QCOMPARE(trace(), command("ls_setinttime", {4294967295, 10}, kRefused));
        QCOMPARE(form(*window).ed_exptime()->text(), QStringLiteral("4294967295"));
        QCOMPARE(status(), QStringLiteral("SET INT TIME: fake error 5"));
    }

    // ---- gain and offset -----------------------------------------------------

    void sliderStep_data()
    {
        QTest::addColumn<const Slider *>("slider");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("code");
        QTest::addColumn<uint>("result");
        QTest::addColumn<QString>("label");

        QTest::newRow("gain 0") << &kGain << 0 << 0 << 0u << "1.0000 V/V";
        QTest::newRow("gain 1") << &kGain << 1 << 1 << 0u << "1.0134 V/V";
        QTest::newRow("gain 32") << &kGain << 32 << 32 << 0u << "1.7339 V/V";
        QTest::newRow("gain 63") << &kGain << 63 << 63 << 0u << "6.0000 V/V";
        QTest::newRow("gain refused") << &kGain << 32 << 32 << kRefused << "1.7339 V/V";
        QTest::newRow("offset -255") << &kOffset << -255 << 511 << 0u << "-300.0 mV";
        QTest::newRow("offset -250") << &kOffset << -250 << 506 << 0u << "-300.0 mV";
        QTest::newRow("offset -249") << &kOffset << -249 << 505 << 0u << "-298.8 mV";
        QTest::newRow("offset -5") << &kOffset << -5 << 261 << 0u << "-6.0 mV";
        QTest::newRow("offset -1") << &kOffset << -1 << 257 << 0u << "-1.2 mV";
        QTest::newRow("offset 0") << &kOffset << 0 << 0 << 0u << "0.0 mV";
        QTest::newRow("offset 10") << &kOffset << 10 << 10 << 0u << "12.0 mV";
        QTest::newRow("offset 249") << &kOffset << 249 << 249 << 0u << "298.8 mV";
        QTest::newRow("offset 255") << &kOffset << 255 << 255 << 0u << "300.0 mV";
        QTest::newRow("offset refused") << &kOffset << -5 << 261 << kRefused << "-6.0 mV";
    }

    // One key step onto the position: the command goes out at the press and
    // again at the release; a refused command still shows the new value and
    // leaves the slider where the user put it.
    void sliderStep()
    {
        QFETCH(const Slider *, slider);
        QFETCH(int, position);
        QFETCH(int, code);
        QFETCH(uint, result);
        QFETCH(QString, label);

        QSlider *s = sliderOf(slider);
        const bool fromBelow = position > s->minimum();
        {
            const QSignalBlocker quiet(s);
            s->setValue(fromBelow ? position - 1 : position + 1);
        }
        fakeDriver().setResult(slider->setter, result);
        s->setFocus();
        QTest::keyClick(s, fromBelow ? Qt::Key_Right : Qt::Key_Left);

        const QString once = command(slider->setter, {code}, result);
        QCOMPARE(trace(), once + u' ' + once);
        QCOMPARE(s->value(), position);
        QCOMPARE(labelOf(slider)->text(), label);
        QCOMPARE(status(), statusOf(slider, result));
    }

    void sliderKeys_data()
    {
        QTest::addColumn<const Slider *>("slider");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("autoRepeats");
        QTest::addColumn<QList<int>>("sent");  // driver codes, in order

        QTest::newRow("right") << &kGain << 10 << int(Qt::Key_Right) << 0 << QList<int>{11, 11};
        QTest::newRow("left") << &kGain << 10 << int(Qt::Key_Left) << 0 << QList<int>{9, 9};
        QTest::newRow("end") << &kGain << 10 << int(Qt::Key_End) << 0 << QList<int>{63, 63};
        QTest::newRow("home") << &kGain << 10 << int(Qt::Key_Home) << 0 << QList<int>{0, 0};
        // Nothing moves at the end of the range; the release still notifies.
        QTest::newRow("left at the minimum") << &kGain << 0 << int(Qt::Key_Left) << 0 << QList<int>{0};
        QTest::newRow("right held") << &kGain << 10 << int(Qt::Key_Right) << 2 << QList<int>{11, 12, 13, 13};
        QTest::newRow("letter") << &kGain << 10 << int(Qt::Key_A) << 0 << QList<int>{};
        QTest::newRow("offset left") << &kOffset << 0 << int(Qt::Key_Left) << 0 << QList<int>{257, 257};
        QTest::newRow("offset home") << &kOffset << 0 << int(Qt::Key_Home) << 0 << QList<int>{511, 511};
        QTest::newRow("offset right held") << &kOffset << -2 << int(Qt::Key_Right) << 1 << QList<int>{257, 0, 0};
    }

    // A held key repeats its press (and, on some systems, a release marked as
    // a repeat); only the real release sends the value once more.
    void sliderKeys()
    {
        QFETCH(const Slider *, slider);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, autoRepeats);
        QFETCH(QList<int>, sent);

        QSlider *s = sliderOf(slider);
        {
            const QSignalBlocker quiet(s);
            s->setValue(start);
        }
        s->setFocus();
        QTest::simulateEvent(s, true, key, Qt::NoModifier, QString(), false);
        for (int i = 0; i < autoRepeats; ++i) {
            QTest::simulateEvent(s, false, key, Qt::NoModifier, QString(), true);
            QTest::simulateEvent(s, true, key, Qt::NoModifier, QString(), true);
        }
        QTest::simulateEvent(s, false, key, Qt::NoModifier, QString(), false);
        QCOMPARE(trace(), commands(slider->setter, sent));
        QCOMPARE(status(), sent.isEmpty() ? QStringLiteral("APPLICATION INITIALIZED") : statusOf(slider, RET_OK));
    }

    void sliderDrag_data()
    {
        QTest::addColumn<const Slider *>("slider");
        QTest::addColumn<QList<int>>("moves");  // pixels from the handle's centre, one move each

        QList<int> right, left, thereAndBack;
        for (int px = 1; px <= 24; ++px) {
            right << px;
            left << -px;
        }
        for (int px = 1; px <= 12; ++px)
            thereAndBack << px;
        for (int px = 11; px >= 0; --px)
            thereAndBack << px;

        QTest::newRow("gain right") << &kGain << right;
        QTest::newRow("gain there and back") << &kGain << thereAndBack;
        QTest::newRow("offset left") << &kOffset << left;
        QTest::newRow("offset right") << &kOffset << right;
    }

    // Every position the handle passes goes out once, and the last one once
    // more when the button is released.
    void sliderDrag()
    {
        QFETCH(const Slider *, slider);
        QFETCH(QList<int>, moves);

        QSlider *s = sliderOf(slider);
        {
            const QSignalBlocker quiet(s);
            s->setValue((s->minimum() + s->maximum()) / 2);
        }
        const int startValue = s->value();
        const QPoint grip = handleRect(s).center();
        QTest::mousePress(s, Qt::LeftButton, {}, grip);
        QVERIFY(s->isSliderDown());
        QCOMPARE(trace(), QString());  // grabbing the handle moves nothing

        QList<int> expected;
        int last = startValue;
        for (int dx : moves) {
            QTest::mouseMove(s, grip + QPoint(dx, 0));
            if (s->value() != last) {
                last = s->value();
                expected << slider->code(last);
            }
        }
        QVERIFY2(expected.size() >= 4, "the drag hardly moved the handle");
        QCOMPARE(trace(), commands(slider->setter, expected));

        QTest::mouseRelease(s, Qt::LeftButton, {}, grip + QPoint(moves.last(), 0));
        expected << slider->code(last);
        QCOMPARE(trace(), commands(slider->setter, expected));
        QCOMPARE(s->value(), last);
        QCOMPARE(labelOf(slider)->text(), slider->text(last));
        QCOMPARE(status(), statusOf(slider, RET_OK));
    }

    void sliderClick_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("besideHandle");  // pixels right of the handle's edge; 0: on the handle
        QTest::addColumn<QList<int>>("sent");

        QTest::newRow("left on the handle") << int(Qt::LeftButton) << 0 << QList<int>{10};
        QTest::newRow("left beside the handle") << int(Qt::LeftButton) << 20 << QList<int>{11, 11};
        QTest::newRow("right on the handle") << int(Qt::RightButton) << 0 << QList<int>{};
        QTest::newRow("right beside the handle") << int(Qt::RightButton) << 20 << QList<int>{};
    }

    // A left click beside the handle steps once and letting go sends the
    // step again; a click on the handle only ends a drag that moved nothing.
    // Other buttons do not scroll.
    void sliderClick()
    {
        QFETCH(int, button);
        QFETCH(int, besideHandle);
        QFETCH(QList<int>, sent);

        QSlider *s = form(*window).tb_gain();
        {
            const QSignalBlocker quiet(s);
            s->setValue(10);
        }
        const QRect handle = handleRect(s);
        const QPoint at = besideHandle ? QPoint(handle.right() + besideHandle, handle.center().y()) : handle.center();
        QTest::mouseClick(s, Qt::MouseButton(button), {}, at);
        QCOMPARE(trace(), commands("ls_setadcpga1", sent));
        QCOMPARE(status(), sent.isEmpty() ? QStringLiteral("APPLICATION INITIALIZED") : QStringLiteral("SET GAIN: OK"));
    }

    // The program's own moves send only a real change of position.
    void sliderProgrammaticMove()
    {
        form(*window).tb_gain()->setValue(5);
        QCOMPARE(trace(), commands("ls_setadcpga1", {5}));
        fakeDriver().clearCalls();
        form(*window).tb_gain()->setValue(5);
        QCOMPARE(trace(), QString());
        form(*window).tb_gain()->setValue(100);  // limited to the range
        QCOMPARE(trace(), commands("ls_setadcpga1", {63}));
        fakeDriver().clearCalls();
        form(*window).tb_gain()->setValue(200);
        QCOMPARE(trace(), QString());
        form(*window).tb_offset()->setValue(-1000);
        QCOMPARE(trace(), commands("ls_setadcoffset1", {511}));
        QCOMPARE(form(*window).lb_offset()->text(), QStringLiteral("-300.0 mV"));
    }

    // Reading the camera's settings into the controls sends none of them
    // back, and leaves the controls answering the user afterwards.
    void syncParamSendsNothing()
    {
        fakeDriver().setValue("ls_getadcconfig", 128);
        fakeDriver().setValue("ls_getadcpga1", 40);
        fakeDriver().setValue("ls_getadcoffset1", 256 + 5);
        fakeDriver().setValue("ls_getmode", 0);
        fakeDriver().setValue("ls_getstate", 1);
        QTest::mouseClick(form(*window).btn_enum(), Qt::LeftButton);
        QVERIFY(CCDThreadReader);
        QCOMPARE(form(*window).tb_gain()->value(), 40);
        QCOMPARE(form(*window).tb_offset()->value(), -5);
        QCOMPARE(form(*window).cb_fullscale()->currentIndex(), 1);
        QCOMPARE(form(*window).cb_mode()->currentIndex(), 0);
        QCOMPARE(form(*window).lb_offset()->text(), QStringLiteral("-6.0 mV"));
        QVERIFY(!trace().contains(QLatin1String("ls_set")));
        QCOMPARE(status(), QStringLiteral("OK"));

        fakeDriver().clearCalls();
        form(*window).tb_offset()->setFocus();
        QTest::keyClick(form(*window).tb_offset(), Qt::Key_Right);
        QCOMPARE(trace(), commands("ls_setadcoffset1", {260, 260}));
    }

    // ---- lists ---------------------------------------------------------------

    void mode_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<uint>("result");
        QTest::addColumn<bool>("stops");

        QTest::newRow("ONE_SHOT") << 0 << 0u << true;
        QTest::newRow("ONE_SHOT refused") << 0 << kRefused << false;
        QTest::newRow("EXT_TRIGGER") << 1 << 0u << false;
        QTest::newRow("EXT_TRIGGER refused") << 1 << kRefused << false;
        QTest::newRow("FREE_RUNNING") << 2 << 0u << false;
        QTest::newRow("FREE_RUNNING refused") << 2 << kRefused << false;
    }

    // Only a successful switch to one-shot stops the run state; the list
    // keeps the user's pick whatever the driver says.
    void mode()
    {
        QFETCH(int, entry);
        QFETCH(uint, result);
        QFETCH(bool, stops);

        reachRunState(STATE_RUNNING);
        form(*window).cb_mode()->setCurrentIndex((entry + 1) % 3);
        fakeDriver().setResult("ls_setmode", result);

        pickFromList(form(*window).cb_mode(), entry);
        QCOMPARE(trace(), command("ls_setmode", {entry, 10}, result));
        QCOMPARE(form(*window).cb_mode()->currentIndex(), entry);
        QCOMPARE(form(*window).btn_start()->text(), stops ? QStringLiteral("Start") : QStringLiteral("Stop"));
        QCOMPARE(status(), QStringLiteral("SET MODE: ") + driverAnswer(result));
        QCOMPARE(sentByStartClick(*window), stops ? 1 : 0);
    }

    // A pick with the keyboard on the focused list counts as a pick.
    void modeByKeyboard()
    {
        reachRunState(STATE_RUNNING);
        form(*window).cb_mode()->setFocus();
        QTest::keyClick(form(*window).cb_mode(), Qt::Key_Up);  // from FREE_RUNNING
        QTest::keyClick(form(*window).cb_mode(), Qt::Key_Up);
        QCOMPARE(form(*window).cb_mode()->currentIndex(), 0);
        QCOMPARE(trace(), command("ls_setmode", {1, 10}) + u' ' + command("ls_setmode", {0, 10}));
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Start"));
        QCOMPARE(sentByStartClick(*window), 1);
    }

    void fullScale_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("word");
        QTest::addColumn<uint>("result");

        QTest::newRow("4V") << 1 << 128 << 0u;
        QTest::newRow("2V") << 0 << 0 << 0u;
        QTest::newRow("4V refused") << 1 << 128 << kRefused;
    }

    void fullScale()
    {
        QFETCH(int, entry);
        QFETCH(int, word);
        QFETCH(uint, result);

        reachRunState(STATE_RUNNING);
        form(*window).cb_fullscale()->setCurrentIndex(1 - entry);
        fakeDriver().setResult("ls_setadcconfig", result);

        pickFromList(form(*window).cb_fullscale(), entry);
        QCOMPARE(trace(), command("ls_setadcconfig", {word}, result));
        QCOMPARE(form(*window).cb_fullscale()->currentIndex(), entry);
        QCOMPARE(status(), QStringLiteral("SET FULL SCALE: ") + driverAnswer(result));
        // Nothing else follows the full scale.
        QCOMPARE(form(*window).btn_start()->text(), QStringLiteral("Stop"));
        QCOMPARE(form(*window).cb_mode()->currentIndex(), MODE_FREE_RUNNING);
        QCOMPARE(form(*window).lb_gain()->text(), QStringLiteral("1.0000 V/V"));
    }

    // The program's own selections are only shown.
    void listsSelectedByProgramSendNothing()
    {
        form(*window).cb_mode()->setCurrentIndex(0);
        form(*window).cb_fullscale()->setCurrentIndex(1);
        QCOMPARE(trace(), QString());
    }

    // ---- start and stop ------------------------------------------------------

    void start_data()
    {
        QTest::addColumn<int>("state");  // before the click
        QTest::addColumn<uint>("result");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("captionAfter");
        QTest::addColumn<int>("sentNext");  // by the click after, which the driver takes

        QTest::newRow("start") << 0 << 0u << 1 << "Stop" << 0;
        QTest::newRow("stop") << 1 << 0u << 0 << "Start" << 1;
        QTest::newRow("camera's state 2 starts") << 2 << 0u << 1 << "Stop" << 0;
        QTest::newRow("start refused") << 0 << kRefused << 1 << "Start" << 1;
        QTest::newRow("stop refused") << 1 << kRefused << 0 << "Stop" << 0;
        // Flipped twice with (NOT state) AND 1: 2 -> 1 -> 0, caption untouched.
        QTest::newRow("camera's state 2 refused") << 2 << kRefused << 1 << "Stop" << 1;
    }

    void start()
    {
        QFETCH(int, state);
        QFETCH(uint, result);
        QFETCH(int, sent);
        QFETCH(QString, captionAfter);
        QFETCH(int, sentNext);

        reachRunState(state);
        QCOMPARE(form(*window).btn_start()->text(), startCaption(state));
        fakeDriver().setResult("ls_setstate", result);
        QTest::mouseClick(form(*window).btn_start(), Qt::LeftButton);
        QCOMPARE(trace(), command("ls_setstate", {sent, 10}, result));
        QCOMPARE(form(*window).btn_start()->text(), captionAfter);
        QCOMPARE(status(), QStringLiteral("SET STATE: ") + driverAnswer(result));
        QCOMPARE(sentByStartClick(*window), sentNext);
    }
};

QTEST_MAIN(tst_settings)
#include "tst_settings.moc"
