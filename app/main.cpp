// Start-up: the application, the main window (which initialises the driver
// in its FormCreate), the information window hidden, then the message loop.
#include "UnitCameraDefs.h"
#include "UnitInfo.h"
#include "UnitMain.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Bound before the main window exists; a failure is shown in its status line.
    UnitCameraDefs::loadDriver();

    TfmMain mainWindow;  // sets fmMain; FormCreate runs inside
    TfmInfo infoWindow(&mainWindow);
    fmInfo = &infoWindow;
    mainWindow.show();
    const int result = app.exec();
    fmInfo = nullptr;
    if (AbandonedWorkersRunning()) {
        // A thread is still inside the driver: the destructors of the
        // windows, of Qt and of the driver library must not run under it.
        std::fflush(nullptr);
        std::quick_exit(result);
    }
    return result;
}
