// The main window: connection control, acquisition settings, the chart and
// the image, fed by the frame reader (main/CCDThread.h). Its form is its
// own: others find its controls by their object names. UI thread.
#pragma once

#include "main/CCDThread.h"
#include "main/data/PixelMapping.h"
#include "main/image/PixelTimeChart.h"
#include "ui_UnitMain.h"

#include <QMainWindow>

#include <cstdint>

class TfmMain : public QMainWindow, private Ui::TfmMain
{
    Q_OBJECT

public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    // Ends the connection: the frame reader stopped, the camera closed, and
    // what belonged to it (the dark) dropped. The lists and captions stay.
    void closeusbdevice();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The constructor's steps, in this order.
    void SetUpForm();
    void SetUpStatusLine();
    void ConnectControls();
    void SetUpImage();
    void SetUpPixelTime();
    void CentreOnScreen();
    void FormCreate();

    // The one writer of the status line.
    void to_statusbar(const QString &stxt);

    // Connection.
    void btn_enumClick();
    void btn_opendeviceClick();
    void cb_devicesChange();  // a pick by the user; also the open/close toggle
    void SyncParam();
    uint32_t OpenCamera(int32_t index);
    void EndConnection();

    // Acquisition settings.
    void cb_modeChange();
    void btn_exptimeClick();
    void tb_gainChange();
    void tb_offsetChange();
    void cb_fullscaleChange();
    void btn_startClick();
    // The run state and the caption that shows it.
    void ShowRunState(int state);

    // The frame reader, and each line it reads (UI thread, while it waits).
    void StartCCDThread();
    void StopCCDThread();
    void LineRead(const uint16_t *counts, int n);

    void btn_infoClick();

    // The line-scan image under the chart, and its controls.
    void chk_imageClick();
    void chk_freezeClick();
    void cb_imagelinesChange();
    void cb_imagecombineChange();
    void cb_imagecoloursChange();
    void chk_autolevelsClick();
    void ed_levelsChange();  // either level edited
    void chk_saturatedClick();
    void Image1_levelsChange(int low, int high);
    void Image1_frozenChange(bool frozen);
    void PixelTime_toggle(bool on);

    TPixelTimeChart *PixelTime1 = nullptr;  // one pixel over time, beside the image
    QAction *FPixelTimeEntry = nullptr;
    int FMenuPixel = -1;  // the image's pixel where its menu was asked for
    TPixelMapping FChartAxis;  // the chart's pixel axis, as last laid out

    // What a click on the start button flips: the state last sent and
    // taken, or read from the camera; 0 stopped. A state other than 0 or 1
    // that the camera reports shows as running.
    int FRunState = 0;
};

// A driver reporting an absurd count must not freeze the window filling the
// device list; far more than one computer can attach.
inline constexpr int32_t MAX_LISTED_DEVICES = 1024;

extern TfmMain *fmMain;
extern uint32_t dwPrivateMsg;           // result of the driver's initialisation
