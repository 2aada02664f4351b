#include "main/UnitMain.h"

#include "camera/UnitCameraDefs.h"
#include "forms/FormFont.h"
#include "forms/RightAnchor.h"
#include "forms/ScrollEndFilter.h"
#include "info/UnitInfo.h"
#include "main/chart/ChartMenu.h"
#include "main/chart/LineChart.h"
#include "main/image/ImagePanel.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>

#include <algorithm>

using namespace UnitCameraDefs;

TfmMain *fmMain = nullptr;
uint32_t dwPrivateMsg = 0;

namespace {

const char *const kStatusPanel = "Panel0";

void showConnection(QPushButton *button, bool open)
{
    button->setText(open ? QStringLiteral("Close Device") : QStringLiteral("Open Device"));
}

}  // namespace

// ---- window ------------------------------------------------------------------

TfmMain::TfmMain(QWidget *parent) : QMainWindow(parent)
{
    // The global refers to the window while it is being built, as FormCreate
    // reaches it through the global.
    fmMain = this;
    SetUpForm();
    SetUpStatusLine();
    ConnectControls();
    SetUpImage();
    SetUpExposureFit();
    CentreOnScreen();
    FormCreate();
}

void TfmMain::SetUpForm()
{
    setupUi(this);
    setFont(formFont());
    // Smaller, the controls cover each other and the axis labels run together.
    setMinimumSize(size());

    cb_mode->addItems(modeEntries());
    cb_fullscale->addItems(fullScaleEntries());
    cb_mode->setCurrentIndex(-1);
    cb_fullscale->setCurrentIndex(-1);

    // "Info" keeps the gap to the top panel's right edge that the form gives
    // it: the panel laid out at the form's size, before any resize.
    layout()->activate();
    centralWidget()->layout()->activate();
    new TRightAnchor(btn_info, Panel1->width() - (btn_info->x() + btn_info->width()));
}

void TfmMain::SetUpStatusLine()
{
    auto *panel = new QLabel(StatusBar1);
    panel->setObjectName(QString::fromLatin1(kStatusPanel));
    // Driver texts and paths are shown as they are: markup in them must
    // never make the label load or draw anything.
    panel->setTextFormat(Qt::PlainText);
    panel->setMinimumWidth(50);
    StatusBar1->addWidget(panel, 1);
}

void TfmMain::ConnectControls()
{
    connect(btn_enum, &QPushButton::clicked, this, &TfmMain::btn_enumClick);
    connect(cb_devices, &QComboBox::activated, this, &TfmMain::cb_devicesChange);
    connect(btn_opendevice, &QPushButton::clicked, this, &TfmMain::btn_opendeviceClick);
    connect(btn_start, &QPushButton::clicked, this, &TfmMain::btn_startClick);
    connect(btn_info, &QPushButton::clicked, this, &TfmMain::btn_infoClick);
    connect(cb_mode, &QComboBox::activated, this, &TfmMain::cb_modeChange);
    connect(btn_exptime, &QPushButton::clicked, this, &TfmMain::btn_exptimeClick);
    connect(ed_exptime, &QLineEdit::returnPressed, this, &TfmMain::btn_exptimeClick);
    connect(tb_gain, &QSlider::valueChanged, this, &TfmMain::tb_gainChange);
    new TScrollEndFilter(tb_gain, [this] { tb_gainChange(); });
    connect(tb_offset, &QSlider::valueChanged, this, &TfmMain::tb_offsetChange);
    new TScrollEndFilter(tb_offset, [this] { tb_offsetChange(); });
    connect(cb_fullscale, &QComboBox::activated, this, &TfmMain::cb_fullscaleChange);
}

// The image's panel under the chart, in the chart's column; a wider row of
// its controls widens the window: the form's row just fits its column.
void TfmMain::SetUpImage()
{
    ImagePanel1 = new TImagePanel(Chart1, chk_image, centralWidget());
    ImagePanel1->setObjectName(QStringLiteral("ImagePanel1"));
    // The chart's share of the plots' height; the panel sets its own.
    QSizePolicy policy = Chart1->sizePolicy();
    policy.setVerticalStretch(1);
    Chart1->setSizePolicy(policy);
    layoutPlots->addWidget(ImagePanel1);
    setTabOrder(chk_image, ImagePanel1);
    setMinimumSize(minimumSize() + QSize(ImagePanel1->RowGrown(), 0));
}

// Beside the dark and the reference in the chart's menu: what a user does
// before taking them.
void TfmMain::SetUpExposureFit()
{
    QAction *fit = Chart1->MenuEntries().AddEntry(TChartMenu::Dark, QStringLiteral("fitExposure"),
                                                  QStringLiteral("Fit exposure"), QKeySequence(Qt::Key_E));
    connect(fit, &QAction::triggered, this, &TfmMain::ExposureFit_start);
    FClock.start();
}

void TfmMain::CentreOnScreen()
{
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TfmMain::~TfmMain()
{
    if (CCDThreadReader)
        EndConnection();
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::FormCreate()
{
    Chart1->ResetPoints(NUMBER_OF_PIXELS);
    cb_mode->setCurrentIndex(MODE_FREE_RUNNING);
    cb_fullscale->setCurrentIndex(0);
    // The sliders' values in the program's own format from the start, not the form's.
    lb_gain->setText(gainText(gainFromCode(tb_gain->value())));
    lb_offset->setText(offsetText(offsetMillivolts(tb_offset->value())));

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
    EndConnection();
    QMainWindow::closeEvent(event);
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
        showConnection(btn_opendevice, false);
    }
    // Without a driver there is nothing to count: the count messages would
    // tell of a missing camera.
    if (!driverLoaded()) {
        to_statusbar(driverLoadError());
        return;
    }
    const int32_t Cnt = ls_enumdevices();
    to_statusbar(QString::number(Cnt) + QStringLiteral(" device(s) found"));
    if (Cnt < 1) {
        to_statusbar(QStringLiteral("NO USB DEVICES ATTACHED!"));
        return;
    }
    {
        const QSignalBlocker blocker(cb_devices);
        const int32_t listed = std::min(Cnt, MAX_LISTED_DEVICES);
        for (int32_t i = 0; i < listed; ++i) {
            const QString name = driverText(ls_getproductname(i));  // the driver sees name, then serial
            cb_devices->addItem(name + QLatin1Char(' ') + driverText(ls_getserialnumber(i)));
        }
        cb_devices->setCurrentIndex(-1);  // a list that was just filled has no selection
    }
    const uint32_t dwErr = OpenCamera(0);
    if (dwErr == RET_OK) {
        const QSignalBlocker blocker(cb_devices);
        cb_devices->setCurrentIndex(0);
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
        showConnection(btn_opendevice, false);
        to_statusbar(QStringLiteral("USB DEVICE CLOSED"));
        return;
    }
    to_statusbar(errorText(OpenCamera(cb_devices->currentIndex())));
}

// Opens camera `index`; when it opened, its settings go into the controls
// and its reader starts.
uint32_t TfmMain::OpenCamera(int32_t index)
{
    const uint32_t dwErr = ls_opendevicebyindex(index);
    if (dwErr == RET_OK) {
        SyncParam();
        StartCCDThread();
        showConnection(btn_opendevice, true);
    }
    return dwErr;
}

// Before the window goes away: the worker draws into it, so it is stopped
// and joined first, and an open camera is closed so the worker's wait ends
// at once.
void TfmMain::EndConnection()
{
    if (ls_currentdeviceindex() >= 0) {
        closeusbdevice();
    } else {
        TerminateCCDThread();
        WaitForCCDThread();
    }
}

void TfmMain::closeusbdevice()
{
    if (FExposureFit.Running())
        ExposureFit_end(TExposureFit::TEnd::Stopped, 0);
    TerminateCCDThread();
    ls_closedevice();
    WaitForCCDThread();
    Chart1->ForgetCamera();  // a dark belongs to the camera it was taken with
    // Nothing runs without a camera: a "Stop" left standing would lie.
    ShowRunState(STATE_STOPPED);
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
        ShowRunState(ucValue);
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
        ShowRunState(STATE_STOPPED);
    to_statusbar(QStringLiteral("SET MODE: ") + errorText(dwErr));
}

void TfmMain::btn_exptimeClick() { SendExposure(); }

uint32_t TfmMain::SendExposure()
{
    const uint32_t dwValue = exposureFromText(ed_exptime->text());
    ed_exptime->setText(exposureText(dwValue));
    const uint32_t dwErr = ls_setinttime(dwValue, DEVICE_ARG);
    to_statusbar(QStringLiteral("SET INT TIME: ") + errorText(dwErr));
    return dwErr;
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

void TfmMain::ShowRunState(int state)
{
    FRunState = state;
    btn_start->setText(startCaption(state));
}

// A refused start or stop keeps the caption.
void TfmMain::btn_startClick()
{
    FRunState = flipStartTag(FRunState);
    const uint32_t dwErr = ls_setstate(static_cast<uint8_t>(FRunState), DEVICE_ARG);
    if (dwErr == RET_OK)
        btn_start->setText(startCaption(FRunState));
    else
        FRunState = flipStartTag(FRunState);
    to_statusbar(QStringLiteral("SET STATE: ") + errorText(dwErr));
    if (FRunState == STATE_STOPPED && FExposureFit.Running())
        ExposureFit_end(TExposureFit::TEnd::Stopped, 0);
}
