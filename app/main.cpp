// Start-up: the application, the program's windows (the driver from the
// program's own directory bound first, then the main window, which
// initialises the driver, then the information window hidden), the main
// window shown, then the message loop.
#include "UnitCameraDefs.h"
#include "UnitMain.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("linecam"), QIcon(QStringLiteral(":/linecam.png"))));
    TProgram program(UnitCameraDefs::loadDriver);
    program.MainWindow().show();
    const int result = app.exec();
    if (AbandonedWorkersRunning()) {
        // A thread is still inside the driver: the destructors of the
        // windows, of Qt and of the driver library must not run under it.
        std::fflush(nullptr);
        std::quick_exit(result);
    }
    return result;
}
