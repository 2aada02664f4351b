// The program entry: TProgram's start-up, the main window shown, then the
// message loop until that window closes.
#include "camera/UnitCameraDefs.h"
#include "main/Program.h"
#include "main/UnitMain.h"
#include "main/WorkerThread.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("linecam"), QIcon(QStringLiteral(":/linecam.png"))));
    TProgram program(UnitCameraDefs::loadDriver);
    program.MainWindow().show();
    return TWorkerThread::ExitProgram(app.exec());
}
