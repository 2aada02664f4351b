#include "camera/Platform.h"
#include "camera/UnitCameraDefs.h"
#include "main/UnitMain.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#if defined(__linux__)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    std::string name = program.string();
    char *argv[] = {name.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, name.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    QFile f(outputFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
#endif

// A Windows image's header as a linker writes it: "MZ", at 0x3C the offset
// of "PE\0\0", the file header's size of the optional header and its
// characteristics 20 bytes after the signature, the optional header's magic
// at 24. The bytes go on past what the reader is given (`size`) with the
// header complete, so that a read beyond the end finds a width.
QByteArray peHeader(quint32 offset, quint16 magic)
{
    QByteArray bytes(qsizetype(std::min<quint32>(offset, 0x1000) + 0x100), '\0');
    auto put = [&bytes](quint32 at, quint32 value, int count) {
        for (int i = 0; i < count && qsizetype(at) + i < bytes.size(); ++i)
            bytes[qsizetype(at) + i] = char((value >> (8 * i)) & 0xFF);
    };
    put(0, 'M' | 'Z' << 8, 2);
    put(0x3C, offset, 4);
    put(offset, 'P' | 'E' << 8, 4);
    put(offset + 20, magic == 0x20B ? 0xF0 : 0xE0, 2);
    put(offset + 22, 0x2022, 2);
    put(offset + 24, magic, 2);
    return bytes;
}

}  // namespace

class tst_driverloading : public QObject
{
    Q_OBJECT

private:
    // Every operation fails, and says why, while nothing is bound.
    static void checkUnbound(const QString &reasonPart)
    {
        QVERIFY(!driverLoaded());
        const QString why = driverLoadError();
        QVERIFY2(why.contains(reasonPart), qPrintable(why));
        QCOMPARE(errorText(RET_OK), why);
        QCOMPARE(errorText(12345), why);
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
    // The width told from the header's bytes alone: the program names it
    // when the system refuses a library of the other width.
    void imageWidth_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("size");  // how many of the bytes the reader is given
        QTest::addColumn<int>("width");
        const QByteArray wide = peHeader(0x80, 0x20B), narrow = peHeader(0x80, 0x10B);
        QTest::newRow("32-bit") << narrow << int(narrow.size()) << 32;
        QTest::newRow("64-bit") << wide << int(wide.size()) << 64;
        QTest::newRow("ends just after the magic") << wide << 0x80 + 26 << 64;
        QTest::newRow("ends inside the magic") << wide << 0x80 + 25 << 0;
        // With the signature right after "MZ", all that is missing is the
        // offset field's last byte.
        QTest::newRow("offset field whole") << peHeader(4, 0x20B) << 0x3C + 4 << 64;
        QTest::newRow("ends inside the offset field") << peHeader(4, 0x20B) << 0x3C + 3 << 0;
        QTest::newRow("ends before the offset field") << wide << 0x3C << 0;
        QTest::newRow("offset at the end") << peHeader(0x200, 0x20B) << 0x200 << 0;
        QTest::newRow("offset past the end") << peHeader(0x200, 0x20B) << 0x100 << 0;
        QTest::newRow("offset near the top of its range") << peHeader(0xFFFFFFF0u, 0x20B) << 0x200 << 0;
        QTest::newRow("offset pointing at itself") << peHeader(0x3C, 0x20B) << 0x100 << 0;
        QByteArray noSignature = wide, noMz = wide;
        noSignature[0x81] = 'X';
        noMz[0] = 'Z';
        QTest::newRow("no PE signature") << noSignature << int(noSignature.size()) << 0;
        QTest::newRow("no MZ") << noMz << int(noMz.size()) << 0;
        QTest::newRow("a ROM image's magic") << peHeader(0x80, 0x107) << 0x100 << 0;
        QTest::newRow("only MZ") << QByteArray("MZ") << 2 << 0;
        QTest::newRow("empty") << QByteArray() << 0 << 0;
    }

    void imageWidth()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, size);
        QFETCH(int, width);
        QVERIFY(size <= bytes.size());
        QCOMPARE(Platform::imageWidth(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(size)), width);
        QCOMPARE(Platform::imageWidth(nullptr, 4096), 0);
    }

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
        QTest::newRow("a folder in its place") << "folder" << "file not found";
        QTest::newRow("relative path") << "relative" << "not an absolute path";
        QTest::newRow("not a library") << "text" << "cannot load";
        QTest::newRow("missing entry point") << "partial" << "missing entry point ls_enumdevices";
    }

    void refusesBadFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath(driverFileName());
        if (kind == "relative") {
            path = driverFileName();
        } else if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a library\n");
        } else if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkdir(driverFileName()));
        } else if (kind == "partial") {
            path = QStringLiteral(LINECAM_PARTIAL_DRIVER);
        }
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
        QVERIFY(QFile::copy(QStringLiteral(LINECAM_SIM_DRIVER), dir.filePath(driverFileName())));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const bool bound = loadDriver();
        QDir::setCurrent(before);
        QVERIFY(!bound);
        const QString expected = QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(driverFileName()));
        checkUnbound(expected);
    }

    // The window still comes up and names the problem.
    void windowStartsWithoutDriver()
    {
        const QString missing = QDir::rootPath() + QStringLiteral("nonexistent/dir/");  // absolute on every system
        QVERIFY(!loadDriverFile(missing + driverFileName()));
        TfmMain window;
        QVERIFY(statusText(form(window).StatusBar1()).contains(QDir::toNativeSeparators(missing)));
        QCOMPARE(dwPrivateMsg, 0u);
        // Every camera action names the missing driver, never a missing camera.
        const QString why = driverLoadError();
        const std::pair<const char *, std::function<void()>> actions[] = {
            {"", [&] { form(window).btn_enum()->click(); }},
            {"SET STATE: ", [&] { form(window).btn_start()->click(); }},
            {"SET MODE: ", [&] { activateCurrent(form(window).cb_mode()); }},
            {"SET INT TIME: ", [&] { form(window).btn_exptime()->click(); }},
            {"SET GAIN: ", [&] { moveToCurrent(form(window).tb_gain()); }},
            {"SET OFFSET: ", [&] { moveToCurrent(form(window).tb_offset()); }},
            {"SET FULL SCALE: ", [&] { activateCurrent(form(window).cb_fullscale()); }},
        };
        for (const auto &[prefix, act] : actions) {
            form(window).StatusBar1()->findChild<QLabel *>(QStringLiteral("Panel0"))->clear();
            act();
            QCOMPARE(statusText(form(window).StatusBar1()), QString::fromLatin1(prefix) + why);
        }
        QCOMPARE(form(window).btn_start()->text(), QStringLiteral("Start"));
        QCOMPARE(form(window).cb_devices()->count(), 0);
    }

    void refusesLackingOneEntryPoint_data()
    {
        QTest::addColumn<QString>("entry");
#define LACKING_ROW(result, name, params, args) QTest::newRow(#name) << QStringLiteral(#name);
        KELVO_ENTRY_POINTS(LACKING_ROW)
#undef LACKING_ROW
    }

    // A library that has every entry point but one is refused, and the one
    // it lacks is named.
    void refusesLackingOneEntryPoint()
    {
        QFETCH(QString, entry);
        const QString path = QStringLiteral(LINECAM_LACKING_DRIVER).arg(entry);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(bindSimulatedDriver());
        QVERIFY(!loadDriverFile(path));
        checkUnbound(QStringLiteral(": missing entry point %1").arg(entry));
        QVERIFY2(driverLoadError().endsWith(QStringLiteral("missing entry point ") + entry), qPrintable(driverLoadError()));
    }

    void longProgramPath_data()
    {
        QTest::addColumn<int>("length");
        for (int length : {255, 256, 257, 511, 512, 513, 1500})
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(length))) << length;
    }

    // The program's own path is read whole however long it is, so the
    // library beside it is found: a path cut at the first buffer's end
    // would name another folder.
    void longProgramPath()
    {
#if !defined(__linux__)
        QSKIP("reads /proc/self/exe");
#else
        QFETCH(int, length);
        namespace fs = std::filesystem;
        QTemporaryDir base;
        const std::string program = "probe";
        std::string home = QFile::encodeName(base.path()).toStdString();
        // Folders of at most 200 bytes each, until the program's path has `length` bytes.
        const int room = length - int(home.size()) - 1 - int(program.size());
        QVERIFY(room >= 2);
        for (int left = room; left > 0;) {
            const int segment = std::min(200, left - 1);  // with its separator
            home.push_back('/');
            home.append(size_t(segment), 'd');
            left -= segment + 1;
        }
        const fs::path folder(home);
        QCOMPARE(int((folder / program).string().size()), length);
        QVERIFY(fs::create_directories(folder));
        fs::copy_file(LINECAM_DRIVER_PROBE, folder / program);
        fs::copy_file(LINECAM_SIM_DRIVER, folder / QFile::encodeName(driverFileName()).toStdString());
        const QByteArray out = runIn(folder / program, QFile::encodeName(base.path()).toStdString(),
                                     base.filePath(QStringLiteral("out")));
        QCOMPARE(out, QByteArray("loaded\n"));
#endif
    }

    void loadsOnlyFromOwnFolder_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("withLibrary");
        QTest::newRow("spaces and non-ASCII letters") << QByteArray("Kamera Prüfstand Øst") << true;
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
        fs::copy_file(LINECAM_PLANTED_DRIVER, elsewhere / library);

        const QByteArray out = runIn(home / "probe", elsewhere, base.filePath(QStringLiteral("out")));
        QVERIFY2(!out.contains("planted library ran"), out.constData());
        if (withLibrary) {
            QCOMPARE(out, QByteArray("loaded\n"));
        } else {
            const QString shown = QFile::decodeName(QByteArray::fromStdString((home / library).string()));
            QCOMPARE(QString::fromUtf8(out), QStringLiteral("not loaded: cannot load %1: file not found\n").arg(shown));
        }
#endif
    }
};

QTEST_MAIN(tst_driverloading)
#include "tst_driverloading.moc"
