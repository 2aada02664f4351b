// The main window: connection control, acquisition settings, the chart, and
// the frame reader worker that feeds it. Everything here runs on the UI
// thread except TCCDThread::Execute.
#pragma once

#include "WorkerThread.h"
#include "ui_UnitMain.h"

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TLineSeries;
class TfmInfo;
class TfmMain;

// Reads frames from the driver and hands each one synchronously to the UI
// thread, which takes it into the chart before the next read.
class TCCDThread : public TWorkerThread
{
public:
    ~TCCDThread() override { StopAndWait(); }

    std::atomic<bool> FActive{false};  //!< true while Execute() loops; written by the worker, read by the UI thread
    uint32_t FTimeOut = 0;             //!< ms for the driver's wait; set before Start()

protected:
    void Execute() override;

private:
    friend class TfmMain;

    void UpDateChart();  // UI thread, while the worker waits

    // Frame buffer: written by the driver on the worker thread, read by the
    // UI thread only inside the hand-over, which copies it into the chart
    // while the worker waits; so it needs no lock.
    std::vector<uint16_t> FwCCDBuf;
    uint32_t FCCDRead = 0;  //!< bytes of the last frame; same hand-over rule
};

class TfmMain : public QMainWindow, public Ui::TfmMain
{
    Q_OBJECT

public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    TLineSeries *Series1;  //!< the chart's line; Chart1 owns it

    // The one writer of the status line.
    void to_statusbar(const QString &stxt);

    // Connection.
    void btn_enumClick();
    void btn_opendeviceClick();
    void cb_devicesChange();  // a pick by the user; also the open/close toggle
    void closeusbdevice();
    void SyncParam();

    // Acquisition settings.
    void cb_modeChange();
    void btn_exptimeClick();
    void tb_gainChange();
    void tb_offsetChange();
    void cb_fullscaleChange();
    void btn_startClick();

    // The frame reader.
    void StartCCDThread();
    void TerminateCCDThread();
    void WaitForCCDThread();

    void FormCreate();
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

protected:
    void closeEvent(QCloseEvent *event) override;
};

// A driver reporting an absurd count must not freeze the window filling the
// device list; far more than one computer can attach.
inline constexpr int32_t MAX_LISTED_DEVICES = 1024;

extern TfmMain *fmMain;
extern uint32_t dwPrivateMsg;           // result of the driver's initialisation
extern TCCDThread *CCDThreadReader;     // the one current worker, or none; UI thread only

// The start-up order, said here only: `bindDriver` binds the driver library
// first (from the program's own folder), so that the main window's
// initialisation reaches it and a failure to bind shows in its status line;
// then the main window, whose FormCreate initialises the driver; then the
// information window, hidden, as fmInfo. UI thread only.
class TProgram
{
public:
    explicit TProgram(bool (*bindDriver)());
    ~TProgram();

    TProgram(const TProgram &) = delete;
    TProgram &operator=(const TProgram &) = delete;

    TfmMain &MainWindow() { return *FMainWindow; }

private:
    std::unique_ptr<TfmMain> FMainWindow;
    std::unique_ptr<TfmInfo> FInfoWindow;  // a child of the main window, so it goes first
};
