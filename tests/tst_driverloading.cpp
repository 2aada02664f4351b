#include "TestSupport.h"
#include "UnitCameraDefs.h"
#include "UnitMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace UnitCameraDefs;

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
        QVERIFY(!loadDriverFile(QStringLiteral("/nonexistent/dir/") + driverFileName()));
        TfmMain window;
        QVERIFY(statusText(window.StatusBar1).contains(QStringLiteral("/nonexistent/dir/")));
        QCOMPARE(dwPrivateMsg, 0u);
        window.btn_enumClick();
        QCOMPARE(statusText(window.StatusBar1), QStringLiteral("NO USB DEVICES ATTACHED!"));
        window.btn_startClick();
        QVERIFY(statusText(window.StatusBar1).startsWith(QStringLiteral("SET STATE: cannot load ")));
        QCOMPARE(window.btn_start->text(), QStringLiteral("Start"));
    }
};

QTEST_MAIN(tst_driverloading)
#include "tst_driverloading.moc"
