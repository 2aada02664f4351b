/*
 * Checks the information dialog, TfmInfo: its fixed layout and fonts, the five values it reads
 * from the camera, and how it opens, closes and places itself. plug() scripts a camera into the
 * shared fake driver, showOnce() runs the dialog's modal loop once, and labels() collects the
 * texts for comparison. The dialog reads the camera anew at every showing, so several tests show
 * the same dialog twice and change the driver in between to catch stale labels. Code that has to
 * look at the open dialog runs from a timer inside the modal loop, because exec() returns only
 * after the dialog has closed.
 */
#include "FakeDriver.h"
#include "forms/FormFont.h"
#include "info/UnitInfo.h"
#include "main/UnitMain.h"
#include "TestSupport.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace UnitCameraDefs;

namespace {

// What one camera reports through the fake driver.
struct Camera {
    // Reported as the current device index; the dialog passes it on when it asks for the first
    // version.
    int32_t index;
    // The version words hold the major number in the high byte and the minor one in the low byte.
    // They are shown in decimal with two minor digits: 0x0310 is 3 and 16, so "V3.16", and 0x0A00
    // is "V10.00".
    uint16_t sensorType, pixels, boardType, mcu1, mcu2;
};

// The two cameras differ in every field, so that a label left over from one can't pass for the
// other's.
const Camera kCamA{0, 3, 2048, 7, 0x0105, 0x0203};
const Camera kCamB{1, 5, 1024, 9, 0x0A00, 0x0310};
// The labels of kCamA and kCamB, in the order of labels() below.
const QStringList kShownA{"CMB-Sensor7", "Sensor3", "2048", "V1.05", "V2.03"};
const QStringList kShownB{"CMB-Sensor9", "Sensor5", "1024", "V10.00", "V3.16"};

// Sets just the values; a failure that a test wants is scripted separately, after this call.
void plug(const Camera &c)
{
    FakeDriver &f = fakeDriver();
    f.setCurrentIndex(c.index);
    f.setSensor(c.sensorType, c.pixels);
    f.setValue("ls_getmcu2sensortype", c.boardType);
    f.setMcu1Version(c.mcu1);
    f.setValue("ls_getmcu2version", c.mcu2);
}

// Keep this order in step with kShownA, kShownB and the literal lists in the tests, which are
// compared by position.
QStringList labels(const TfmInfo &w)
{
    return {w.lb_cbm_type->text(), w.lb_lscb_type->text(), w.lb_pixelcount->text(), w.lb_mcu1_version->text(),
            w.lb_mcu2_version->text()};
}

// Shows the window modally, as the program does; `inside` runs in the modal
// loop before "Close" is clicked. It must not return early, or exec() never ends.
int showOnce(TfmInfo &w, const std::function<void()> &inside = {})
{
    // Queued before exec() and run by exec()'s own event loop, when the dialog is already up. The
    // dialog is the timer's context, so the call is dropped if the dialog goes first. Capturing it
    // by reference works because exec() doesn't return before the click.
    QTimer::singleShot(0, &w, [&w, inside] {
        if (inside)
            inside();
        QTest::mouseClick(w.btn_close, Qt::LeftButton);
    });
    return w.exec();
}

}  // namespace

class tst_info : public QObject
{
    Q_OBJECT

    std::unique_ptr<TfmInfo> info;

private slots:
    void initTestCase() { QVERIFY(bindFakeDriver()); }

    void init()
    {
        // Before the dialog is built, so that values and failures scripted by the previous test
        // are gone.
        fakeDriver().reset();
        info = std::make_unique<TfmInfo>();
    }

    void cleanup()
    {
        info.reset();
        // infoButtonShowsModally points this global at a dialog on its own stack, which is gone by
        // now; no later test may find that address.
        fmInfo = nullptr;
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        // QRect(8, 32, -1, -1) has a width of -1, which fails the "greater than 0" test in
        // layout(), so just its position is compared. Text widths depend on the font in use.
        QTest::addColumn<QRect>("geometry");  // width -1: the size is free
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("Label1") << "Label1" << QRect(8, 8, 144, 20) << "Quillet" << true;
        QTest::newRow("Label3") << "Label3" << QRect(8, 32, -1, -1) << "CBM Type:" << false;
        QTest::newRow("lb_cbm_type") << "lb_cbm_type" << QRect(96, 32, -1, -1) << "---" << false;
        QTest::newRow("Label2") << "Label2" << QRect(8, 48, -1, -1) << "Sensor:" << false;
        QTest::newRow("lb_lscb_type") << "lb_lscb_type" << QRect(96, 48, -1, -1) << "---" << false;
        QTest::newRow("Label5") << "Label5" << QRect(8, 64, -1, -1) << "Pixel Count:" << false;
        QTest::newRow("lb_pixelcount") << "lb_pixelcount" << QRect(96, 64, -1, -1) << "---" << false;
        QTest::newRow("Label4") << "Label4" << QRect(8, 80, -1, -1) << "MCU1 Version:" << false;
        QTest::newRow("lb_mcu1_version") << "lb_mcu1_version" << QRect(96, 80, -1, -1) << "---" << false;
        QTest::newRow("Label15") << "Label15" << QRect(8, 96, -1, -1) << "MCU2 Version:" << false;
        QTest::newRow("lb_mcu2_version") << "lb_mcu2_version" << QRect(96, 96, -1, -1) << "---" << false;
        QTest::newRow("btn_close") << "btn_close" << QRect(55, 120, 75, 25) << "Close" << false;
    }

    // A family that the system lacks is said once, with what it got
    // instead, not left to clipped labels; the font still has the forms' size.
    void missingFontIsSaid()
    {
        const QString family = QStringLiteral("No Such Family Of Fonts");
        // Must be announced before the call that warns. QTest also fails the test if the announced
        // message doesn't come, so this proves the warning as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("the font %1 is missing.*the windows use ").arg(family)));
        const QFont font = checkedFont(family, 11);
        QCOMPARE(font.pixelSize(), 11);
        // Switched on after the first call, whose warning is wanted; from here on the same warning
        // fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("is missing")));
        // The size differs from the first call's, so the warning has to be remembered by family
        // and not by family and size.
        checkedFont(family, 16);  // once is enough
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, opaque);

        QCOMPARE(info->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(info->windowType(), Qt::Tool);
        QVERIFY(info->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // Size, minimum and maximum are equal, which is what keeps the user from resizing the
        // dialog.
        QCOMPARE(info->size(), QSize(184, 151));
        QCOMPARE(info->minimumSize(), QSize(184, 151));
        QCOMPARE(info->maximumSize(), QSize(184, 151));

        // Looked up by object name as a plain QWidget, since the rows name labels and one button.
        // The cast further down tells them apart, so a new row must name one of these two kinds.
        auto *w = info->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), geometry.topLeft());
        if (geometry.width() > 0)
            QCOMPARE(w->size(), geometry.size());
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            QCOMPARE(b->text(), text);
        else
            QCOMPARE(qobject_cast<QLabel *>(w)->text(), text);
        QCOMPARE(w->autoFillBackground(), opaque);

        const bool title = name == QLatin1String("Label1");
#ifdef Q_OS_WIN
        QCOMPARE(w->font().families().value(0), title ? QStringLiteral("MS Sans Serif") : QStringLiteral("Tahoma"));
        // Whatever of them is installed, the face drawn is a sans serif one of the chain.
        const QStringList chain = w->font().families();
        // families() lists what was asked for, while QFontInfo tells which face was found. The
        // first check can pass even where that font is not installed, hence the second.
        QVERIFY2(chain.contains(QFontInfo(w->font()).family(), Qt::CaseInsensitive),
                 qPrintable(QFontInfo(w->font()).family() + " is not one of " + chain.join(", ")));
#else
        // The metric font by its own name, and that face drawn, whatever else is installed.
        QCOMPARE(w->font().families().value(0), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("Liberation Sans"));
#endif
        QCOMPARE(w->font().pixelSize(), title ? 16 : 11);
        QCOMPARE(w->font().bold(), title);
    }

    void twoCameras()
    {
        plug(kCamA);
        // The Close button ends the dialog as Rejected; there is no accepting way out in these
        // tests.
        QCOMPARE(showOnce(*info), int(QDialog::Rejected));
        QCOMPARE(labels(*info), kShownA);
        // The same dialog object is shown again, so all five labels must change from camera A's
        // texts to camera B's.
        plug(kCamB);
        showOnce(*info);
        QCOMPARE(labels(*info), kShownB);
    }

    void versionWords_data()
    {
        QTest::addColumn<int>("mcu1");
        QTest::addColumn<int>("mcu2");
        QTest::addColumn<QString>("shown1");
        QTest::addColumn<QString>("shown2");
        // 261 is 1 * 256 + 5 and 2560 is 10 * 256 + 0. The second row swaps them, so that two
        // labels wired the wrong way round would fail.
        QTest::newRow("1.05 / 10.00") << 261 << 2560 << "V1.05" << "V10.00";
        QTest::newRow("10.00 / 1.05") << 2560 << 261 << "V10.00" << "V1.05";
    }

    void versionWords()
    {
        QFETCH(int, mcu1);
        QFETCH(int, mcu2);
        QFETCH(QString, shown1);
        QFETCH(QString, shown2);
        plug(kCamA);
        // The first version has a setter of its own because its call gives no error code, unlike
        // the second one's.
        fakeDriver().setMcu1Version(static_cast<uint16_t>(mcu1));
        fakeDriver().setValue("ls_getmcu2version", static_cast<uint32_t>(mcu2));
        showOnce(*info);
        QCOMPARE(info->lb_mcu1_version->text(), shown1);
        QCOMPARE(info->lb_mcu2_version->text(), shown2);
    }

    void callOrder()
    {
        plug(kCamB);
        fakeDriver().clearCalls();
        showOnce(*info);
        // Keeps operation and arguments and drops the thread, so that whole sequences compare in
        // one step.
        std::vector<std::pair<std::string, std::vector<int64_t>>> calls;
        for (const FakeCall &c : fakeDriver().calls())
            calls.emplace_back(c.op, c.args);
        // The name lookup runs twice, first with the sensor type 5, then with the board type 9. No
        // call asks for the pixel count: it comes along with the sensor type.
        const decltype(calls) expected = {
            {"ls_getsensortype", {}},
            {"ls_getsensorname", {kCamB.sensorType}},
            {"ls_getmcu2sensortype", {DEVICE_ARG}},
            {"ls_getsensorname", {kCamB.boardType}},
            {"ls_currentdeviceindex", {}},
            {"ls_getmcu1version", {kCamB.index}},
            {"ls_getmcu2version", {DEVICE_ARG}},
        };
        QCOMPARE(calls, expected);
    }

    // The pixel count is the one label that a failed read leaves alone: "---" if nothing was ever
    // read, else the earlier camera's 2048. The texts behind the other failing reads are blanked.
    void noCamera_data()
    {
        QTest::addColumn<bool>("readBefore");
        QTest::addColumn<QString>("pixels");
        QTest::newRow("never read") << false << "---";
        QTest::newRow("read before") << true << "2048";
    }

    void noCamera()
    {
        QFETCH(bool, readBefore);
        QFETCH(QString, pixels);
        if (readBefore) {
            plug(kCamA);
            showOnce(*info);
        }
        FakeDriver &f = fakeDriver();
        f.setCurrentIndex(-1);
        for (const char *op : {"ls_getsensortype", "ls_getmcu2sensortype", "ls_getmcu2version"})
            f.setResult(op, FakeDriver::NOT_OPEN);
        // 0x0007 has major 0 and minor 7, hence "V0.07". The version is shown even without a
        // camera, as its call can't report a failure.
        f.setMcu1Version(0x0007);
        // Drops the calls of the earlier showing, which would otherwise satisfy the search and
        // upset the count below.
        f.clearCalls();

        showOnce(*info);
        QCOMPARE(labels(*info), (QStringList{"", "", pixels, "V0.07", ""}));
        // The first version is asked for the index the driver reports, not a remembered one.
        const auto calls = f.calls();
        const auto mcu1 = std::find_if(calls.begin(), calls.end(),
                                       [](const FakeCall &c) { return c.op == "ls_getmcu1version"; });
        QVERIFY(mcu1 != calls.end());
        QCOMPARE(mcu1->args, std::vector<int64_t>{-1});
        // With both type reads failed there is no type to look up, so no name may be asked for.
        QCOMPARE(f.count("ls_getsensorname"), 0);
    }

    void failedRead_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("shown");
        // Sensor name and pixel count hang on the same read, but they fail differently: the name
        // is cleared, while camera A's 2048 stays beside camera B's other values.
        QTest::newRow("sensor type") << "ls_getsensortype"
                                     << QStringList{"CMB-Sensor9", "", "2048", "V10.00", "V3.16"};
        QTest::newRow("board type") << "ls_getmcu2sensortype"
                                    << QStringList{"", "Sensor5", "1024", "V10.00", "V3.16"};
        QTest::newRow("first version") << "ls_getmcu1version"
                                       << QStringList{"CMB-Sensor9", "Sensor5", "1024", "V0.00", "V3.16"};
        QTest::newRow("second version") << "ls_getmcu2version"
                                        << QStringList{"CMB-Sensor9", "Sensor5", "1024", "V10.00", ""};
    }

    // Camera A was shown; camera B fails one read.
    void failedRead()
    {
        QFETCH(QString, op);
        QFETCH(QStringList, shown);
        // Camera A is shown first, so that a label the failing read neither clears nor refills
        // shows up as A's text.
        plug(kCamA);
        showOnce(*info);
        plug(kCamB);
        if (op == QLatin1String("ls_getmcu1version")) {
            // No code to fail with: a driver without the camera answers something, shown as is.
            fakeDriver().setCurrentIndex(-1);
            fakeDriver().setMcu1Version(0);
        } else {
            fakeDriver().setResult(op.toStdString(), FakeDriver::NOT_OPEN);
        }
        showOnce(*info);
        QCOMPARE(labels(*info), shown);
    }

    void nullTexts()
    {
        plug(kCamA);
        fakeDriver().setNullTexts(true);
        showOnce(*info);
        // A missing name leaves the fixed prefix "CMB-" on the board label and nothing on the
        // sensor label; the numbers don't depend on it.
        QCOMPARE(labels(*info), (QStringList{"CMB-", "", "2048", "V1.05", "V2.03"}));
    }

    void driverTextIsPlain()
    {
        const QString markup = QStringLiteral("<b>A</b><br>B");
        plug(kCamA);
        // Renames sensor type 3 alone, so the board label, which looks up type 7, keeps its usual
        // name.
        fakeDriver().setSensorName(kCamA.sensorType, markup.toStdString());
        showOnce(*info);
        QCOMPARE(info->lb_lscb_type->text(), markup);
        // Read as rich text it would render "A" and "B" on two lines.
        const QFontMetrics metrics(info->lb_lscb_type->font());
        QVERIFY(info->lb_lscb_type->sizeHint().width() >= metrics.horizontalAdvance(markup));
        QCOMPARE(info->lb_cbm_type->text(), QStringLiteral("CMB-Sensor7"));
    }

    void valuesShownWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        QTest::newRow("short") << "S3" << true;
        QTest::newRow("the simulated camera's") << "LS2048-SIM" << true;
        QTest::newRow("longer than the window") << "LS2048-SIMULATED-LINE-SENSOR" << false;
    }

    // Every value stays inside the window, clear of the captions, and reads
    // whole; one too long for the window has its whole text in the tool tip.
    void valuesShownWhole()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        plug(kCamA);
        // Both types get the same name. The board label is then the longest value, as it puts
        // "CMB-" in front.
        fakeDriver().setSensorName(kCamA.sensorType, name.toStdString());
        fakeDriver().setSensorName(kCamA.boardType, name.toStdString());
        showOnce(*info);
        QCOMPARE(info->lb_cbm_type->text(), QStringLiteral("CMB-") + name);
        QCOMPARE(info->size(), QSize(184, 151));
        // Finds where the longest caption ends from its text width, since a label widget may be
        // wider than the text it shows.
        int captionsEnd = 0;
        for (const QLabel *c : {info->Label3, info->Label2, info->Label5, info->Label4, info->Label15})
            captionsEnd = std::max(captionsEnd, c->x() + c->fontMetrics().horizontalAdvance(c->text()));
        for (const QLabel *v : {info->lb_cbm_type, info->lb_lscb_type, info->lb_pixelcount, info->lb_mcu1_version,
                                info->lb_mcu2_version}) {
            QVERIFY2(v->x() > captionsEnd, qPrintable(v->objectName()));
            // The five values stay in one column: if a long one needs the column moved, all of
            // them move together.
            QCOMPARE(v->x(), info->lb_cbm_type->x());
            QVERIFY2(v->geometry().right() < info->width(), qPrintable(v->objectName()));
            const bool whole = v->fontMetrics().horizontalAdvance(v->text()) <= v->width();
            if (fits)
                QVERIFY2(whole, qPrintable(v->objectName() + QStringLiteral(": ") + v->text()));
            // The tool tip is there just for text that is cut off; a value that reads whole must
            // have none.
            QCOMPARE(v->toolTip(), whole ? QString() : v->text());
        }
        // Holds for the "S3" row alone. With longer names the column may leave its designed place
        // to make room.
        if (name.size() <= 2)
            QCOMPARE(info->lb_cbm_type->x(), 96);  // where the form puts it, while everything fits
    }

    void closing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Close button") << false;
        QTest::newRow("close box") << true;
    }

    void closing()
    {
        QFETCH(bool, closeBox);
        bool shown = false;
        // Started before exec() for the same reason as in showOnce(). The outer variables can be
        // captured by reference because this function is still inside exec() when the lambda runs.
        QTimer::singleShot(0, info.get(), [&] {
            shown = info->isVisible();
            if (closeBox)
                info->close();
            else
                QTest::mouseClick(info->btn_close, Qt::LeftButton);
        });
        QCOMPARE(info->exec(), int(QDialog::Rejected));
        QVERIFY(shown);
        QVERIFY(!info->isVisible());
        QCOMPARE(info->result(), int(QDialog::Rejected));
    }

    void infoButtonShowsModally()
    {
        TfmMain window;
        TfmInfo dialog(&window);
        // The info button reaches the dialog through this global, so it must be set before the
        // click.
        fmInfo = &dialog;
        window.show();
        plug(kCamA);

        bool opened = false, visible = false, modal = false;
        QString sensor;
        // Just records what it sees. A failing QVERIFY here would return from the lambda before
        // the Close click, and the modal loop would not end; the checks therefore follow after the
        // loop.
        QTimer::singleShot(0, &dialog, [&] {
            opened = true;
            visible = dialog.isVisible();
            modal = dialog.isModal() && QApplication::activeModalWidget() == &dialog;
            sensor = dialog.lb_lscb_type->text();
            QTest::mouseClick(dialog.btn_close, Qt::LeftButton);
        });
        // Returns when the dialog has been closed, as the click handler runs the modal loop
        // itself. If no dialog had opened, opened would still be false.
        QTest::mouseClick(form(window).btn_info(), Qt::LeftButton);
        QVERIFY(opened);
        QVERIFY(visible);
        QVERIFY(modal);
        QCOMPARE(sensor, QStringLiteral("Sensor3"));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Centred at every showing, also after the user moved it or the main window moved.
    void centredOverMainWindow()
    {
        TfmMain window;
        TfmInfo dialog(&window);
        window.move(40, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QPoint centre, mainCentre;
        // Both centres are taken during the showing, from frame geometry, so that title bars and
        // borders count for both windows.
        auto measure = [&] {
            centre = dialog.frameGeometry().center();
            mainCentre = window.frameGeometry().center();
        };
        // Measures first and then drags the dialog into the corner, so the second showing must
        // centre it again and not reuse where it was left.
        showOnce(dialog, [&] {
            measure();
            dialog.move(0, 0);
        });
        QCOMPARE(centre, mainCentre);

        window.move(90, 70);
        showOnce(dialog, measure);
        QCOMPARE(centre, mainCentre);
    }

    void staysOnScreen()
    {
        TfmMain window;
        TfmInfo dialog(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Moved up and left past the screen's origin, where plain centring over the main window
        // could leave the dialog out of reach.
        window.move(-600, -400);
        QRect frame;
        // Takes the frame and not just the contents, so that the title bar has to be on the screen
        // too.
        showOnce(dialog, [&] { frame = dialog.frameGeometry(); });
        QVERIFY(window.screen()->availableGeometry().contains(frame));
    }
};

// Supplies main() with a QApplication, which has to exist before any of the widgets is built.
QTEST_MAIN(tst_info)
#include "tst_info.moc"
