// Built with the fake into a driver library that the real program loads as
// its own, to see the program end with a frame reader stuck in the driver:
// it clicks "EnumDevice", waits until the reader sits in a wait that never
// returns, closes the main window and prints how long the close took.
#include "FakeDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kPollMs = 5;

QMainWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<QMainWindow *>(w))
            return window;
    return nullptr;
}

void closeOnceStuck()
{
    if (fakeDriver().count("ls_waitforpipe") == 0) {
        QTimer::singleShot(kPollMs, qApp, closeOnceStuck);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    mainWindow()->close();
    std::printf("closed in %lld ms\n", static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
}

void start()
{
    QMainWindow *window = mainWindow();
    auto *enumerate = window ? window->findChild<QPushButton *>(QStringLiteral("btn_enum")) : nullptr;
    if (!enumerate) {
        std::printf("no main window with btn_enum\n");
        std::fflush(stdout);
        QApplication::exit(3);
        return;
    }
    enumerate->click();
    closeOnceStuck();
}

// Runs when the program loads the library, on its UI thread, with the
// application object already made.
[[maybe_unused]] const bool armed = [] {
    if (!qApp)
        return false;
    fakeDriver().setWait(FakeWait::Never);
    QTimer::singleShot(0, qApp, start);
    return true;
}();

}  // namespace
