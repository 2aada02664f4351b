#include "UnitMain.h"

#include "LineChart.h"
#include "UnitCameraDefs.h"
#include "UnitInfo.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <chrono>

using namespace UnitCameraDefs;

TfmMain *fmMain = nullptr;
uint32_t dwPrivateMsg = 0;
TCCDThread *CCDThreadReader = nullptr;

namespace {

const char *const kTagProperty = "tag";
const char *const kStatusPanel = "Panel0";
constexpr int kClientWidth = 659;
constexpr int kClientHeight = 430;
// A driver reporting an absurd count must not freeze the window filling
// the list; far more than one computer can attach.
constexpr int32_t kMaxListedDevices = 1024;
// Gap between "Info" and the right edge of the top panel, as laid out in the form.
constexpr int kInfoRightGap = 10;

using Clock = std::chrono::steady_clock;
// A driver wait that fails without waiting would make the frame reader spin.
// Such a pass is stretched to the current pause, which doubles from the
// first to the longest, and a frame or a wait that did wait ends the pausing:
// a failing driver then costs about ten passes a second, and a lone quick
// return (a frame came while the wait began) costs nothing.
constexpr auto kFirstIdlePause = std::chrono::milliseconds(1);
constexpr auto kLongestIdlePause = std::chrono::milliseconds(100);
// How long ending a connection waits for the worker, in worker time-outs;
// after that it is left to end by itself.
constexpr uint32_t kWaitForWorkerTimeOuts = 2;

// Workers left inside a driver that broke its time-out. They live until
// their threads have ended, and are released at the next open or close.
// UI thread only.
std::vector<TCCDThread *> g_abandoned;

void releaseEndedWorkers()
{
    std::erase_if(g_abandoned, [](TCCDThread *worker) {
        if (!worker->Ended())
            return false;
        delete worker;
        return true;
    });
}

int tagOf(const QWidget *w) { return w->property(kTagProperty).toInt(); }

void setStartState(QPushButton *button, int tag, bool caption)
{
    button->setProperty(kTagProperty, tag);
    if (caption)
        button->setText(startCaption(tag));
}

bool isSliderKey(int key)
{
    switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// Before the window goes away: the worker draws into it, so it is stopped
// and joined first, and an open camera is closed so the worker's wait ends
// at once.
void endConnection(TfmMain *window)
{
    if (ls_currentdeviceindex() >= 0) {
        window->closeusbdevice();
    } else if (CCDThreadReader) {
        window->TerminateCCDThread();
        window->WaitForCCDThread();
    }
}

QFont windowFont()
{
    QFont font;
    // Tahoma where it exists; a plain sans serif of the same size elsewhere.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

}  // namespace

// ---- frame reader ------------------------------------------------------------

void TCCDThread::Execute()
{
    FActive.store(true);
    Clock::duration pause{};
    while (!Terminated()) {
        if (ls_getpipe(FwCCDBuf.data(), PACKET_LENGTH, &FCCDRead) == RET_OK) {
            pause = {};
            Synchronize(&TCCDThread::UpDateChart);
            continue;
        }
        const auto began = Clock::now();
        if (ls_waitforpipe(FTimeOut) == WAIT_DEVICE_GONE)
            break;
        const auto waited = Clock::now() - began;
        if (waited >= kLongestIdlePause) {
            pause = {};
            continue;
        }
        if (waited < pause)
            SleepUnlessTerminated(pause - waited);
        pause = std::clamp<Clock::duration>(2 * pause, kFirstIdlePause, kLongestIdlePause);
    }
    FActive.store(false);
}

void TCCDThread::UpDateChart()
{
    if (!fmMain)
        return;
    // Never past the buffer, whatever byte count the driver reports.
    const size_t n = std::min<size_t>({FCCDRead / 2, static_cast<size_t>(NUMBER_OF_PIXELS), FwCCDBuf.size()});
    fmMain->Chart1->SetCounts(FwCCDBuf.data(), static_cast<int>(n));
    if (fmMain->cb_mode->currentIndex() == MODE_ONE_SHOT)
        setStartState(fmMain->btn_start, STATE_STOPPED, true);
}

// ---- window ------------------------------------------------------------------

TfmMain::TfmMain(QWidget *parent) : QMainWindow(parent)
{
    // The global refers to the window while it is being built, as FormCreate
    // and the worker reach it through the global.
    fmMain = this;
    setupUi(this);
    setFont(windowFont());
    Series1 = Chart1->Series();

    cb_mode->addItems(modeEntries());
    cb_fullscale->addItems(fullScaleEntries());
    cb_mode->setCurrentIndex(-1);
    cb_fullscale->setCurrentIndex(-1);

    auto *panel = new QLabel(StatusBar1);
    panel->setObjectName(QString::fromLatin1(kStatusPanel));
    // Driver texts and paths are shown as they are: markup in them must
    // never make the label load or draw anything.
    panel->setTextFormat(Qt::PlainText);
    panel->setMinimumWidth(50);
    StatusBar1->addWidget(panel, 1);

    Panel1->installEventFilter(this);
    tb_gain->installEventFilter(this);
    tb_offset->installEventFilter(this);

    connect(btn_enum, &QPushButton::clicked, this, &TfmMain::btn_enumClick);
    connect(cb_devices, &QComboBox::activated, this, &TfmMain::cb_devicesChange);
    connect(btn_opendevice, &QPushButton::clicked, this, &TfmMain::btn_opendeviceClick);
    connect(btn_start, &QPushButton::clicked, this, &TfmMain::btn_startClick);
    connect(btn_info, &QPushButton::clicked, this, &TfmMain::btn_infoClick);
    connect(cb_mode, &QComboBox::activated, this, &TfmMain::cb_modeChange);
    connect(btn_exptime, &QPushButton::clicked, this, &TfmMain::btn_exptimeClick);
    connect(tb_gain, &QSlider::valueChanged, this, &TfmMain::tb_gainChange);
    connect(tb_offset, &QSlider::valueChanged, this, &TfmMain::tb_offsetChange);
    connect(cb_fullscale, &QComboBox::activated, this, &TfmMain::cb_fullscaleChange);

    resize(kClientWidth, kClientHeight);
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    FormCreate();
}

TfmMain::~TfmMain()
{
    if (CCDThreadReader)
        endConnection(this);
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::FormCreate()
{
    Chart1->ResetPoints(NUMBER_OF_PIXELS);
    cb_mode->setCurrentIndex(MODE_FREE_RUNNING);
    cb_fullscale->setCurrentIndex(0);

    dwPrivateMsg = ls_initialize(_32MB, PACKET_LENGTH, INIT_ARG3, INIT_ARG4, APPLICATION_ID);
    if (!driverLoaded())
        to_statusbar(driverLoadError());
    else if (dwPrivateMsg != 0)
        to_statusbar(QStringLiteral("APPLICATION INITIALIZED"));
}

void TfmMain::btn_infoClick()
{
    if (fmInfo)
        fmInfo->exec();
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    endConnection(this);
    QMainWindow::closeEvent(event);
}

bool TfmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel1 && event->type() == QEvent::Resize) {
        // "Info" keeps its distance to the right edge.
        btn_info->move(Panel1->width() - kInfoRightGap - btn_info->width(), btn_info->y());
    } else if (watched == tb_gain || watched == tb_offset) {
        // The end of a drag, a click on the groove or a key release is one
        // more scroll notification: the command goes out again.
        bool repeat = false;
        if (event->type() == QEvent::MouseButtonRelease)
            repeat = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        else if (event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            repeat = !key->isAutoRepeat() && isSliderKey(key->key());
        }
        if (repeat && static_cast<QWidget *>(watched)->isEnabled() && !watched->signalsBlocked()) {
            if (watched == tb_gain)
                tb_gainChange();
            else
                tb_offsetChange();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfmMain::to_statusbar(const QString &stxt)
{
    if (auto *panel = StatusBar1->findChild<QLabel *>(QString::fromLatin1(kStatusPanel), Qt::FindDirectChildrenOnly))
        panel->setText(stxt);
}

// ---- connection --------------------------------------------------------------

void TfmMain::btn_enumClick()
{
    cb_devices->clear();
    if (ls_currentdeviceindex() >= 0) {
        closeusbdevice();
        btn_opendevice->setText(QStringLiteral("Open Device"));
    }
    const int32_t Cnt = ls_enumdevices();
    to_statusbar(QString::number(Cnt) + QStringLiteral(" device(s) found"));
    if (Cnt < 1) {
        to_statusbar(QStringLiteral("NO USB DEVICES ATTACHED!"));
        return;
    }
    {
        const QSignalBlocker blocker(cb_devices);
        const int32_t listed = std::min(Cnt, kMaxListedDevices);
        for (int32_t i = 0; i < listed; ++i) {
            const QString name = driverText(ls_getproductname(i));  // the driver sees name, then serial
            cb_devices->addItem(name + QLatin1Char(' ') + driverText(ls_getserialnumber(i)));
        }
        cb_devices->setCurrentIndex(-1);  // a list that was just filled has no selection
    }
    const uint32_t dwErr = ls_opendevicebyindex(0);
    if (dwErr == RET_OK) {
        SyncParam();
        StartCCDThread();
        const QSignalBlocker blocker(cb_devices);
        cb_devices->setCurrentIndex(0);
        btn_opendevice->setText(QStringLiteral("Close Device"));
    }
    to_statusbar(errorText(dwErr));
}

void TfmMain::btn_opendeviceClick()
{
    if (cb_devices->count() == 0)
        return;
    cb_devicesChange();
}

void TfmMain::cb_devicesChange()
{
    if (ls_currentdeviceindex() >= 0) {
        closeusbdevice();
        btn_opendevice->setText(QStringLiteral("Open Device"));
        to_statusbar(QStringLiteral("USB DEVICE CLOSED"));
        return;
    }
    const uint32_t dwErr = ls_opendevicebyindex(cb_devices->currentIndex());
    if (dwErr == RET_OK) {
        SyncParam();
        StartCCDThread();
        btn_opendevice->setText(QStringLiteral("Close Device"));
    }
    to_statusbar(errorText(dwErr));
}

void TfmMain::closeusbdevice()
{
    TerminateCCDThread();
    ls_closedevice();
    WaitForCCDThread();
}

void TfmMain::SyncParam()
{
    uint16_t wValue = 0;
    uint32_t dwValue = 0;
    uint8_t ucValue = 0;

    if (ls_getadcconfig(&wValue) == RET_OK) {
        const QSignalBlocker blocker(cb_fullscale);
        cb_fullscale->setCurrentIndex(fullScaleIndexFromWord(wValue));
    }
    wValue = 0;
    if (ls_getadcpga1(&wValue) == RET_OK) {
        const float fValue = gainFromCameraCode(wValue);
        const QSignalBlocker blocker(tb_gain);
        tb_gain->setValue(wValue);
        lb_gain->setText(gainText(fValue));
    }
    wValue = 0;
    if (ls_getadcoffset1(&wValue) == RET_OK) {
        const int iValue = offsetPositionFromCode(wValue);
        const float fValue = offsetMillivolts(iValue);
        const QSignalBlocker blocker(tb_offset);
        tb_offset->setValue(iValue);
        lb_offset->setText(offsetText(fValue));
    }
    if (ls_getinttime(&dwValue, DEVICE_ARG) == RET_OK)
        ed_exptime->setText(exposureText(dwValue));
    if (ls_getstate(&ucValue, DEVICE_ARG) == RET_OK)
        setStartState(btn_start, ucValue, true);
    ucValue = 0;
    if (ls_getmode(&ucValue, DEVICE_ARG) == RET_OK) {
        const QSignalBlocker blocker(cb_mode);
        cb_mode->setCurrentIndex(modeIndexFromByte(ucValue));
    }
}

// ---- acquisition settings ----------------------------------------------------

void TfmMain::cb_modeChange()
{
    const int index = cb_mode->currentIndex();
    const uint32_t dwErr = ls_setmode(modeByteFromIndex(index), DEVICE_ARG);
    if (dwErr == RET_OK && index == MODE_ONE_SHOT)
        setStartState(btn_start, STATE_STOPPED, true);
    to_statusbar(QStringLiteral("SET MODE: ") + errorText(dwErr));
}

void TfmMain::btn_exptimeClick()
{
    const uint32_t dwValue = exposureFromText(ed_exptime->text());
    ed_exptime->setText(exposureText(dwValue));
    to_statusbar(QStringLiteral("SET INT TIME: ") + errorText(ls_setinttime(dwValue, DEVICE_ARG)));
}

void TfmMain::tb_gainChange()
{
    const int iValue = tb_gain->value();
    const uint32_t dwErr = ls_setadcpga1(static_cast<uint16_t>(iValue));
    lb_gain->setText(gainText(gainFromCode(iValue)));
    to_statusbar(QStringLiteral("SET GAIN: ") + errorText(dwErr));
}

void TfmMain::tb_offsetChange()
{
    const int iValue = tb_offset->value();
    const float fValue = offsetMillivolts(iValue);
    const uint32_t dwErr = ls_setadcoffset1(offsetCodeFromPosition(iValue));
    lb_offset->setText(offsetText(fValue));
    to_statusbar(QStringLiteral("SET OFFSET: ") + errorText(dwErr));
}

void TfmMain::cb_fullscaleChange()
{
    const uint16_t wValue = fullScaleWordFromIndex(cb_fullscale->currentIndex());
    to_statusbar(QStringLiteral("SET FULL SCALE: ") + errorText(ls_setadcconfig(wValue)));
}

void TfmMain::btn_startClick()
{
    const int tag = flipStartTag(tagOf(btn_start));
    setStartState(btn_start, tag, false);
    const uint32_t dwErr = ls_setstate(static_cast<uint8_t>(tag), DEVICE_ARG);
    if (dwErr == RET_OK)
        btn_start->setText(startCaption(tag));
    else
        setStartState(btn_start, flipStartTag(tag), false);
    to_statusbar(QStringLiteral("SET STATE: ") + errorText(dwErr));
}

// ---- frame reader management -------------------------------------------------

void TfmMain::StartCCDThread()
{
    // A worker that ended by itself (its camera went away) is released
    // before it is replaced, so there is never more than one.
    if (CCDThreadReader) {
        TerminateCCDThread();
        WaitForCCDThread();
    }
    releaseEndedWorkers();
    CCDThreadReader = new TCCDThread;
    CCDThreadReader->SetPriority(TThreadPriority::tpHighest);
    CCDThreadReader->FActive.store(false);
    CCDThreadReader->FTimeOut = _1s;
    CCDThreadReader->FwCCDBuf.assign(NUMBER_OF_PIXELS, 0);
    CCDThreadReader->Start();
}

void TfmMain::TerminateCCDThread()
{
    if (CCDThreadReader)
        CCDThreadReader->Terminate();
}

void TfmMain::WaitForCCDThread()
{
    if (CCDThreadReader) {
        const auto limit = std::chrono::milliseconds(kWaitForWorkerTimeOuts * uint64_t(CCDThreadReader->FTimeOut));
        if (CCDThreadReader->WaitFor(limit)) {
            CCDThreadReader->FwCCDBuf.clear();
            CCDThreadReader->FwCCDBuf.shrink_to_fit();
            delete CCDThreadReader;
        } else {
            // The driver broke its time-out: the worker, stopped already,
            // keeps its object and buffer until its thread has ended.
            CCDThreadReader->Abandon();
            g_abandoned.push_back(CCDThreadReader);
        }
        CCDThreadReader = nullptr;
    }
    releaseEndedWorkers();
}

bool AbandonedWorkersRunning()
{
    return std::any_of(g_abandoned.begin(), g_abandoned.end(), [](const TCCDThread *w) { return !w->Ended(); });
}
