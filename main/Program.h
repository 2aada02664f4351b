// The start-up order, said here only: `bindDriver` binds the driver library
// first (from the program's own folder), so that the main window's
// initialisation reaches it and a failure to bind shows in its status line;
// then the main window, whose FormCreate initialises the driver; then the
// information window, hidden, as fmInfo. UI thread only.
#pragma once

#include <memory>

class TfmInfo;
class TfmMain;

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
