// Start-up: the application, the main window (which initialises the driver
// in its FormCreate), the information window hidden, then the message loop.
#include "UnitCameraDefs.h"
#include "UnitInfo.h"
#include "UnitMain.h"

#include <QApplication>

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
    return result;
}
