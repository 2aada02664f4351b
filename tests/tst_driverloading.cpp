/*
 * Checks how the camera driver library is found and bound at run time, and what callers see when
 * nothing is bound. The binding is shared by the whole process, so each test that depends on its
 * state first makes its own load attempt, good or bad. After a refused load, one helper goes
 * through the wrapped operations and compares their fallback results with the load error. The
 * Linux-only test runs a separate program instead, since what counts there is that program's own
 * folder and current directory, and it judges the outcome by the printed text.
 */
#include "TestSupport.h"
#include "UnitCameraDefs.h"
#include "UnitMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <utility>

#if defined(__linux__)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
// POSIX leaves this declaration to the program; it is passed on so that the child runs with the
// same environment.
extern char **environ;
#endif

using namespace UnitCameraDefs;

namespace {

#if defined(__linux__)
// Runs `program` (a path in bytes, whatever they are) in `workingDir` and
// returns what it printed, or an empty text when it did not end normally.
QByteArray runIn(const std::filesystem::path &program, const std::filesystem::path &workingDir, const QString &outputFile)
{
    const QByteArray output = QFile::encodeName(outputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output, so everything it prints lands in the file,
    // which is emptied first.
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Changes the directory of the child alone. A relative `program` would be looked up from
    // there, so callers pass an absolute path.
    posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    std::string name = program.string();
    char *argv[] = {name.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, name.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: `child` is valid only if the spawn succeeded, and `status` only once
    // waitpid has returned that child. A signal or a non-zero exit code gives an empty text even
    // if something was printed.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    QFile f(outputFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
#endif

}  // namespace

class tst_driverloading : public QObject
{
    Q_OBJECT

private:
    // Every operation fails, and says why, while nothing is bound.
    static void checkUnbound(const QString &reasonPart)
    {
        // A failed check returns from this helper only: the test is marked as failed, but the
        // calling slot runs on.
        QVERIFY(!driverLoaded());
        const QString why = driverLoadError();
        QVERIFY2(why.contains(reasonPart), qPrintable(why));
        // Even the success code gets the load error as its text, because no driver is there to
        // explain any code.
        QCOMPARE(errorText(RET_OK), why);
        QCOMPARE(errorText(12345), why);
        // Here 0 means failure, unlike the operations below that return an error code.
        QCOMPARE(ls_initialize(_32MB, PACKET_LENGTH, INIT_ARG3, INIT_ARG4, APPLICATION_ID), 0u);
        QCOMPARE(ls_enumdevices(), 0);
        QCOMPARE(ls_currentdeviceindex(), -1);
        QCOMPARE(ls_opendevicebyindex(0), ERR_DRIVER_NOT_LOADED);
        uint16_t w = 0;
        QCOMPARE(ls_getadcpga1(&w), ERR_DRIVER_NOT_LOADED);
        uint32_t bytes = 0;
        QCOMPARE(ls_getpipe(nullptr, PACKET_LENGTH, &bytes), ERR_DRIVER_NOT_LOADED);
        QCOMPARE(ls_waitforpipe(_1s), WAIT_DEVICE_GONE);  // a reader ends instead of spinning
        QCOMPARE(driverText(ls_getproductname(0)), QString());
    }

private slots:
    void fileName()
    {
#if defined(_WIN32)
        QCOMPARE(driverFileName(), QStringLiteral("kelvo32.dll"));
#else
        QCOMPARE(driverFileName(), QStringLiteral("libkelvo32.so"));
#endif
    }

    void bindsTheSimulator()
    {
        QVERIFY2(bindSimulatedDriver(), qPrintable(driverLoadError()));
        QVERIFY(driverLoadError().isEmpty());
        QVERIFY(ls_initialize(_32MB, PACKET_LENGTH, INIT_ARG3, INIT_ARG4, APPLICATION_ID) != 0);
        QVERIFY(ls_enumdevices() >= 1);
    }

    void refusesBadFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing" << "file not found";
        QTest::newRow("relative path") << "relative" << "not an absolute path";
        QTest::newRow("not a library") << "text" << "cannot load";
        // The partial library exports ls_initialize and ls_geterrorstring alone, so the reason
        // names one of those it lacks.
        QTest::newRow("missing entry point") << "partial" << "missing entry point ls_enumdevices";
    }

    void refusesBadFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // For "missing" this path stays as it is: the folder is new and nothing is written to it.
        QString path = dir.filePath(driverFileName());
        if (kind == "relative") {
            path = driverFileName();
        } else if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a library\n");
        } else if (kind == "partial") {
            path = QStringLiteral(LINECAM_PARTIAL_DRIVER);
        }
        // Starts from a working binding, so the checks also prove that a refused load drops the
        // earlier one.
        QVERIFY(bindSimulatedDriver());
        QVERIFY(!loadDriverFile(path));
        checkUnbound(reason);
        if (kind != "relative")
            QVERIFY2(driverLoadError().contains(QDir::toNativeSeparators(path)), qPrintable(driverLoadError()));
    }

    // A library planted in the current directory is never the one bound.
    void ignoresCurrentDirectory()
    {
        QTemporaryDir dir;
        // The planted copy is a working driver: a search of the current directory would bind it
        // and make `bound` true.
        QVERIFY(QFile::copy(QStringLiteral(LINECAM_SIM_DRIVER), dir.filePath(driverFileName())));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const bool bound = loadDriver();
        // Restored before the first check, since a failing QVERIFY returns at once and would leave
        // later tests in a deleted folder.
        QDir::setCurrent(before);
        QVERIFY(!bound);
        // The error has to name the path beside the test program, so no driver library may lie in
        // that folder.
        const QString expected = QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(driverFileName()));
        checkUnbound(expected);
    }

    // The window still comes up and names the problem.
    void windowStartsWithoutDriver()
    {
        const QString missing = QDir::rootPath() + QStringLiteral("nonexistent/dir/");  // absolute on every system
        // Must come before the window is built, which shows the load error in its status bar from
        // the start.
        QVERIFY(!loadDriverFile(missing + driverFileName()));
        TfmMain window;
        QVERIFY(statusText(window.StatusBar1).contains(QDir::toNativeSeparators(missing)));
        QCOMPARE(dwPrivateMsg, 0u);
        // Every camera action names the missing driver, never a missing camera.
        const QString why = driverLoadError();
        const std::pair<const char *, std::function<void()>> actions[] = {
            {"", [&] { window.btn_enumClick(); }},
            {"SET STATE: ", [&] { window.btn_startClick(); }},
            {"SET MODE: ", [&] { window.cb_modeChange(); }},
            {"SET INT TIME: ", [&] { window.btn_exptimeClick(); }},
            {"SET GAIN: ", [&] { window.tb_gainChange(); }},
            {"SET OFFSET: ", [&] { window.tb_offsetChange(); }},
            {"SET FULL SCALE: ", [&] { window.cb_fullscaleChange(); }},
        };
        for (const auto &[prefix, act] : actions) {
            // Cleared each time, so an action that reports nothing fails instead of passing on
            // older text.
            window.to_statusbar(QString());
            act();
            QCOMPARE(statusText(window.StatusBar1), QString::fromLatin1(prefix) + why);
        }
        QCOMPARE(window.btn_start->text(), QStringLiteral("Start"));
        QCOMPARE(window.cb_devices->count(), 0);
    }

    void loadsOnlyFromOwnFolder_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("withLibrary");
        QTest::newRow("spaces and non-ASCII letters") << QByteArray("Kamera Prüfstand Øst") << true;
        // The byte 0xFF never occurs in valid UTF-8, so this name is lost if it passes through a
        // QString. The escape ends at "n", which is no hex digit.
        QTest::newRow("byte 0xFF") << QByteArray("drv\xFFname") << true;
        QTest::newRow("spaces and non-ASCII letters, no library") << QByteArray("Kamera Prüfstand Øst") << false;
        QTest::newRow("byte 0xFF, no library") << QByteArray("drv\xFFname") << false;
    }

    // A copy of a program that binds the driver, in a folder with an awkward
    // name: it binds the library beside it, or none when there is none, but
    // never the one planted in its current directory.
    void loadsOnlyFromOwnFolder()
    {
#if !defined(__linux__)
        QSKIP("names folders in bytes");
#else
        QFETCH(QByteArray, folder);
        QFETCH(bool, withLibrary);
        namespace fs = std::filesystem;
        // Declared before the guard below, so the guard removes `home` first and this object then
        // clears the rest.
        QTemporaryDir base;
        const fs::path root = QFile::encodeName(base.path()).toStdString();
        const fs::path home = root / folder.toStdString();
        const fs::path elsewhere = root / "cwd";
        // QTemporaryDir cannot name a folder that is not valid UTF-8.
        const auto removeHome = qScopeGuard([&] { fs::remove_all(home); });
        QVERIFY(fs::create_directory(home));
        QVERIFY(fs::create_directory(elsewhere));
        const std::string library = QFile::encodeName(driverFileName()).toStdString();
        fs::copy_file(LINECAM_DRIVER_PROBE, home / "probe");
        if (withLibrary)
            fs::copy_file(LINECAM_SIM_DRIVER, home / library);
        // The planted library prints as soon as it is loaded, so even a load that is given up
        // later shows in the output.
        fs::copy_file(LINECAM_PLANTED_DRIVER, elsewhere / library);

        const QByteArray out = runIn(home / "probe", elsewhere, base.filePath(QStringLiteral("out")));
        // An empty output from a failed run passes here; the exact comparisons below catch it.
        QVERIFY2(!out.contains("planted library ran"), out.constData());
        if (withLibrary) {
            QCOMPARE(out, QByteArray("loaded\n"));
        } else {
            // Decoding loses the 0xFF byte, so the expected path takes the same loss as the
            // printed one.
            const QString shown = QFile::decodeName(QByteArray::fromStdString((home / library).string()));
            QCOMPARE(QString::fromUtf8(out), QStringLiteral("not loaded: cannot load %1: file not found\n").arg(shown));
        }
#endif
    }
};

QTEST_MAIN(tst_driverloading)
#include "tst_driverloading.moc"
