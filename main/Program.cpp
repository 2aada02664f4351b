#include "main/Program.h"

#include "info/UnitInfo.h"
#include "main/UnitMain.h"

TProgram::TProgram(bool (*bindDriver)())
{
    bindDriver();  // a failure is shown by the main window
    FMainWindow = std::make_unique<TfmMain>();
    FInfoWindow = std::make_unique<TfmInfo>(FMainWindow.get());
    fmInfo = FInfoWindow.get();
}

TProgram::~TProgram()
{
    fmInfo = nullptr;
}
