#include "main/UnitMain.h"

#include "camera/UnitCameraDefs.h"
#include "info/FormFont.h"
#include "info/UnitInfo.h"
#include "main/chart/ChartMenu.h"
#include "main/chart/LineChart.h"
#include "main/image/ColourMap.h"
#include "main/image/LineScanImage.h"
#include "main/RightAnchor.h"
#include "main/ScrollEndFilter.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>

#include <algorithm>
#include <chrono>

using namespace UnitCameraDefs;

TfmMain *fmMain = nullptr;
uint32_t dwPrivateMsg = 0;

namespace {

const char *const kStatusPanel = "Panel0";

// How long ending a connection waits for the worker, in worker time-outs;
// after that it is left to end by itself.
constexpr uint32_t kWaitForWorkerTimeOuts = 2;

// The image's choices, in the order of their lists.
constexpr int kImageLines[] = {0, 1024, 2048, 4096, TLineScanImage::HISTORY_LINES};  // 0: one line a row
struct TCombineChoice {
    const char *label;
    TCombine rule;
};
constexpr TCombineChoice kImageCombine[] = {{"Brightest", TCombine::Brightest}, {"Mean", TCombine::Mean}};

QStringList imageLinesEntries()
{
    QStringList entries;
    const QLocale locale;
    for (int lines : kImageLines)
        entries << (lines == 0 ? QStringLiteral("1 line a row") : locale.toString(lines) + QStringLiteral(" lines"));
    return entries;
}

// A level as typed, in counts, group separators allowed; `fallback` when it is no number.
int levelFromText(const QString &text, int fallback)
{
    bool ok = false;
    const int value = QLocale().toInt(text.trimmed(), &ok);
    return ok ? std::clamp(value, 0, int(MAX_COUNT)) : fallback;
}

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
    SetUpPixelTime();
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
    cb_imagelines->addItems(imageLinesEntries());
    for (const TCombineChoice &choice : kImageCombine)
        cb_imagecombine->addItem(QString::fromLatin1(choice.label));
    cb_imagecolours->addItems(TColourMap::PaletteLabels());

    // "Info" keeps the gap to the top panel's right edge that the form gives
    // it: the panel laid out at the form's size, before any resize.
    layout()->activate();
    centralWidget()->layout()->activate();
    new TRightAnchor(btn_info, Panel1->width() - (btn_info->x() + btn_info->width()));
    // A wider row widens the window: the form's row just fits its column.
    setMinimumSize(minimumSize() + QSize(fitRowToText(Panel3), 0));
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

    connect(chk_image, &QCheckBox::clicked, this, &TfmMain::chk_imageClick);
    connect(chk_freeze, &QCheckBox::clicked, this, &TfmMain::chk_freezeClick);
    connect(cb_imagelines, &QComboBox::activated, this, &TfmMain::cb_imagelinesChange);
    connect(cb_imagecombine, &QComboBox::activated, this, &TfmMain::cb_imagecombineChange);
    connect(cb_imagecolours, &QComboBox::activated, this, &TfmMain::cb_imagecoloursChange);
    connect(chk_autolevels, &QCheckBox::clicked, this, &TfmMain::chk_autolevelsClick);
    connect(ed_levellow, &QLineEdit::editingFinished, this, &TfmMain::ed_levelsChange);
    connect(ed_levelhigh, &QLineEdit::editingFinished, this, &TfmMain::ed_levelsChange);
    connect(chk_saturated, &QCheckBox::clicked, this, &TfmMain::chk_saturatedClick);
    connect(Image1, &TLineScanImage::levelsChanged, this, &TfmMain::Image1_levelsChange);
    connect(Image1, &TLineScanImage::frozenChanged, this, &TfmMain::Image1_frozenChange);
}

// The image under the chart: every line enters its history, the two share
// the pixel axis and one menu.
void TfmMain::SetUpImage()
{
    connect(Chart1, &TLineChart::lineReceived, Image1, &TLineScanImage::AddLine, Qt::DirectConnection);
    connect(Chart1, &TLineChart::pixelAxisChanged, Image1, &TLineScanImage::SetPixelAxis);
    connect(Chart1, &TLineChart::calibrationChanged, Image1, &TLineScanImage::SetCalibration);
    connect(Image1, &TLineScanImage::pixelRangeRequested, Chart1, &TLineChart::ShowPixelRange);
    connect(Image1, &TLineScanImage::resetRequested, Chart1, &TLineChart::ZoomReset);
    // The image's keys stay the check boxes' and the image's own.
    connect(Image1, &TLineScanImage::menuRequested, Chart1, &TLineChart::PopupMenu);
    Chart1->Menu()->addSeparator();
    TChartMenu::AddCheckBox(Chart1->Menu(), chk_image, QStringLiteral("Image\tAlt+I"));
    TChartMenu::AddCheckBox(Chart1->Menu(), chk_freeze, QStringLiteral("Freeze image\tAlt+F"));
    // A key of its own (Ctrl+C is the line's), working where the chart's keys do.
    auto *copyImage = new QAction(QStringLiteral("Copy image"), Chart1);
    copyImage->setObjectName(QStringLiteral("copyImage"));
    copyImage->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyImage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    copyImage->setShortcutVisibleInContextMenu(true);
    Chart1->addAction(copyImage);
    Chart1->Menu()->addAction(copyImage);
    connect(copyImage, &QAction::triggered, Image1, &TLineScanImage::Copy);
    // Greyed, and its key idle, while the image is off; after chk_imageClick.
    const auto followImage = [this, copyImage] { copyImage->setEnabled(Image1->isVisibleTo(this)); };
    connect(Chart1->Menu(), &QMenu::aboutToShow, copyImage, followImage);
    connect(chk_image, &QCheckBox::clicked, copyImage, followImage);
    chk_imageClick();
    followImage();
    chk_autolevelsClick();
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

// ---- line-scan image --------------------------------------------------------

void TfmMain::chk_imageClick()
{
    const bool on = chk_image->isChecked();
    Panel3->setVisible(on);
    Image1->setVisible(on);
}

void TfmMain::chk_freezeClick()
{
    Image1->SetFrozen(chk_freeze->isChecked());
    PixelTime1->SetFrozen(chk_freeze->isChecked());
}

void TfmMain::cb_imagelinesChange() { Image1->SetLinesShown(kImageLines[std::max(0, cb_imagelines->currentIndex())]); }

void TfmMain::cb_imagecombineChange() { Image1->SetCombine(kImageCombine[std::max(0, cb_imagecombine->currentIndex())].rule); }

void TfmMain::cb_imagecoloursChange() { Image1->SetPalette(static_cast<TPalette>(std::max(0, cb_imagecolours->currentIndex()))); }

// Fixed levels start where the automatic ones stood.
void TfmMain::chk_autolevelsClick()
{
    const bool automatic = chk_autolevels->isChecked();
    ed_levellow->setEnabled(!automatic);
    ed_levelhigh->setEnabled(!automatic);
    Image1->SetAutoLevels(automatic);
    // The fields show the levels in force, whichever way the box went.
    Image1_levelsChange(Image1->Levels().low, Image1->Levels().high);
}

void TfmMain::ed_levelsChange()
{
    if (chk_autolevels->isChecked())
        return;
    const TLevels now = Image1->Levels();
    Image1->SetLevels({levelFromText(ed_levellow->text(), now.low), levelFromText(ed_levelhigh->text(), now.high)});
    // What the image took: in order, one count apart at least.
    Image1_levelsChange(Image1->Levels().low, Image1->Levels().high);
}

void TfmMain::chk_saturatedClick() { Image1->SetMarkSaturated(chk_saturated->isChecked()); }

void TfmMain::Image1_levelsChange(int low, int high)
{
    const QLocale locale;
    ed_levellow->setText(locale.toString(low));
    ed_levelhigh->setText(locale.toString(high));
}

void TfmMain::Image1_frozenChange(bool frozen)
{
    const QSignalBlocker blocker(chk_freeze);
    chk_freeze->setChecked(frozen);
    PixelTime1->SetFrozen(frozen);
}

// ---- pixel over time ---------------------------------------------------------

constexpr int kPixelTimeMinHeight = 150;  // px: room for its count axis' labels

// Below the image, sharing its height, so that a click on the image or the
// chart can choose another pixel; the pixel where the image's menu was
// asked for, or the one shown before.
void TfmMain::SetUpPixelTime()
{
    PixelTime1 = new TPixelTimeChart(Image1->History(), this);
    PixelTime1->setObjectName(QStringLiteral("PixelTime1"));
    PixelTime1->hide();
    PixelTime1->setMinimumHeight(kPixelTimeMinHeight);
    layoutPlots->insertWidget(layoutPlots->indexOf(Image1) + 1, PixelTime1, 1);
    connect(Chart1, &TLineChart::lineReceived, PixelTime1, &TPixelTimeChart::LineAdded, Qt::DirectConnection);
    connect(Chart1, &TLineChart::pixelAxisChanged, this, [this](const TPixelMapping &axis) { FChartAxis = axis; });
    connect(PixelTime1, &TPixelTimeChart::menuRequested, Chart1, &TLineChart::PopupMenu);
    connect(Chart1, &TLineChart::calibrationChanged, PixelTime1, &TPixelTimeChart::SetCalibration);
    connect(PixelTime1, &TPixelTimeChart::closeRequested, this, [this] { PixelTime_toggle(false); });
    PixelTime1->PickFrom(Image1, [this](const QPoint &pos) { return Image1->ReadOutAt(pos).pixel; });
    PixelTime1->PickFrom(Chart1, [this](const QPoint &pos) {
        if (!Chart1->PlotArea().contains(pos))
            return -1;
        const double pixel = FChartAxis.Pixel(pos.x());
        return std::clamp(static_cast<int>(std::lround(pixel)), 0, TLineHistory::LINE - 1);
    });

    QMenu *menu = Chart1->Menu();
    FPixelTimeEntry = menu->addAction(QStringLiteral("Pixel over time"));
    FPixelTimeEntry->setObjectName(QStringLiteral("pixelOverTime"));
    FPixelTimeEntry->setCheckable(true);
    connect(FPixelTimeEntry, &QAction::triggered, this, &TfmMain::PixelTime_toggle);
    QAction *seconds = menu->addAction(QStringLiteral("Pixel over time in seconds"));
    seconds->setObjectName(QStringLiteral("pixelTimeSeconds"));
    seconds->setCheckable(true);
    connect(seconds, &QAction::toggled, PixelTime1, &TPixelTimeChart::SetSeconds);
    QAction *copy = menu->addAction(QStringLiteral("Copy pixel over time\tCtrl+Shift+T"), PixelTime1, &TPixelTimeChart::Copy);
    copy->setObjectName(QStringLiteral("copyPixelTime"));
    // The image's pixel under the pointer, asked for before the menu opens.
    disconnect(Image1, &TLineScanImage::menuRequested, Chart1, &TLineChart::PopupMenu);
    connect(Image1, &TLineScanImage::menuRequested, this, [this](const QPoint &globalPos) {
        FMenuPixel = Image1->ReadOutAt(Image1->mapFromGlobal(globalPos)).pixel;
        Chart1->PopupMenu(globalPos);
    });
    connect(menu, &QMenu::aboutToShow, this, [this, seconds, copy] {
        const bool shown = PixelTime1->isVisibleTo(this);
        FPixelTimeEntry->setEnabled(shown || FMenuPixel >= 0);
        FPixelTimeEntry->setText(shown || FMenuPixel < 0 ? QStringLiteral("Pixel over time")
                                                         : QStringLiteral("Pixel over time (pixel %1)").arg(FMenuPixel));
        seconds->setEnabled(shown);
        copy->setEnabled(shown);
    });
    // After the entry picked has run: a menu from the chart has no image pixel.
    connect(menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, [this] { FMenuPixel = -1; }); });
    // The image and the pixel's chart open this menu too, and it holds the pointer while open.
    connect(menu, &QMenu::aboutToHide, Image1, &TLineScanImage::FollowPointer);
    connect(menu, &QMenu::aboutToHide, PixelTime1, &TPixelTimeChart::FollowPointer);
}

void TfmMain::PixelTime_toggle(bool on)
{
    if (on && FMenuPixel >= 0)
        PixelTime1->SetPixel(FMenuPixel);
    PixelTime1->setVisible(on);
    FPixelTimeEntry->setChecked(on);
    if (on)
        PixelTime1->setFocus();
    else if (Image1->isVisible())
        Image1->setFocus();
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
    if (ls_currentdeviceindex() >= 0)
        closeusbdevice();
    else
        StopCCDThread();
}

void TfmMain::closeusbdevice()
{
    // Asked to stop before the camera closes, so that the wait the close
    // wakes ends the loop.
    if (CCDThreadReader)
        CCDThreadReader->Terminate();
    ls_closedevice();
    StopCCDThread();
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
}

// ---- frame reader management -------------------------------------------------

void TfmMain::StartCCDThread()
{
    // A worker that ended by itself (its camera went away) is released
    // before it is replaced, so there is never more than one.
    StopCCDThread();
    CCDThreadReader = new TCCDThread([this](const uint16_t *counts, int n) { LineRead(counts, n); });
    CCDThreadReader->SetPriority(TThreadPriority::tpHighest);
    CCDThreadReader->FTimeOut = _1s;
    CCDThreadReader->Start();
}

void TfmMain::StopCCDThread()
{
    if (CCDThreadReader)
        TWorkerThread::Stop(CCDThreadReader, std::chrono::milliseconds(kWaitForWorkerTimeOuts * uint64_t(CCDThreadReader->FTimeOut)));
}

void TfmMain::LineRead(const uint16_t *counts, int n)
{
    Chart1->SetCounts(counts, n);
    // One shot: the camera stopped after this line.
    if (cb_mode->currentIndex() == MODE_ONE_SHOT)
        ShowRunState(STATE_STOPPED);
}
