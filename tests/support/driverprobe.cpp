// Binds the driver the way the program does and prints the outcome; run by
// tst_driverloading from copies of itself in folders with awkward names.
#include "camera/UnitCameraDefs.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);  // as in the program, which binds once its application exists
    if (UnitCameraDefs::loadDriver())
        std::puts("loaded");
    else
        std::printf("not loaded: %s\n", UnitCameraDefs::driverLoadError().toUtf8().constData());
    return 0;
}
