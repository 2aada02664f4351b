// The main window: connection control, acquisition settings, the chart and
// the image's panel under it, fed by the frame reader (main/CCDThread.h).
// Its form is its own: others find its controls by their object names.
// UI thread.
#pragma once

#include "main/CCDThread.h"
#include "main/data/line/ExposureFit.h"
#include "ui_UnitMain.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <cstdint>

class TImagePanel;

class TfmMain : public QMainWindow, private Ui::TfmMain
{
    Q_OBJECT

public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    // Ends the connection: the frame reader stopped, the camera closed, and
    // what belonged to it (the dark, the corner's news of the camera)
    // dropped. The lists and captions stay.
    void closeusbdevice();
    // A frame's copy into the views, as the frame reader hands it over
    // (UI thread, while the reader waits): counts[0..n-1] go to the image's
    // panel first, whose history the pixel over time reads, then to the
    // chart; in one-shot mode the run state goes back to stopped.
    void UpDateChart(const uint16_t *counts, int n);

signals:
    // After UpDateChart gave a line to every view, for those that need every
    // line rather than only the ones drawn. `counts` is valid only during
    // the call: connect directly.
    void lineTaken(const uint16_t *counts, int n);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The constructor's steps, in this order.
    void SetUpForm();
    void SetUpStatusLine();
    void ConnectControls();
    void SetUpImage();
    void SetUpExposureFit();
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
    // The exposure field's value to the camera; the driver's result.
    uint32_t SendExposure();
    void tb_gainChange();
    void tb_offsetChange();
    void cb_fullscaleChange();
    void btn_startClick();
    // The run state and the caption that shows it.
    void ShowRunState(int state);

    // The frame reader: started after an open; asked to stop (before the
    // camera closes, so that the wait the close wakes ends its loop); waited
    // for, at most two of its time-outs while serving its hand-overs, then
    // released and CCDThreadReader cleared. One stuck in the driver is
    // abandoned then.
    void StartCCDThread();
    void TerminateCCDThread();
    void WaitForCCDThread();
    // The reader ended by itself: the camera is gone (UI thread, inside the
    // reader's last hand-over).
    void CCDThreadEnded();

    void btn_infoClick();

    // Fit exposure: started from the chart's menu (E), stepped by each line
    // while it runs, ended by itself, by Stop or by a close, each time with
    // its reason on the status line.
    void ExposureFit_start();
    void ExposureFit_line(const uint16_t *counts, int n);
    void ExposureFit_end(TExposureFit::TEnd end, double brightest);

    TImagePanel *ImagePanel1 = nullptr;  // the image, its controls and the pixel over time
    int FReaderStarts = 0;  // readers started: tells the one that ended from a later one

    // What a click on the start button flips: the state last sent and
    // taken, or read from the camera; 0 stopped. A state other than 0 or 1
    // that the camera reports shows as running.
    int FRunState = 0;

    TExposureFit FExposureFit;
    QElapsedTimer FClock;  // the lines' arrival, for the fit
};

// A driver reporting an absurd count must not freeze the window filling the
// device list; far more than one computer can attach.
inline constexpr int32_t MAX_LISTED_DEVICES = 1024;

extern TfmMain *fmMain;
extern uint32_t dwPrivateMsg;           // result of the driver's initialisation
