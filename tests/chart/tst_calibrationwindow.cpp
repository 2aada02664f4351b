// The pixel axis calibrated through its window, as a user does it: points
// typed, pasted or picked from the peaks, refusals said in the window with
// the calibration in force kept, Apply and Remove; the calibrated axis'
// ticks where the fit puts their values; and on the simulated lamp, a
// calibration from its lines that reads the green mercury line.
#include "main/calibration/ChartCalibration.h"
#include "main/calibration/UnitCalibration.h"
#include "main/chart/LineChart.h"
#include "main/chart/analysis/ChartPeaks.h"
#include "main/chart/tools/ChartReadOut.h"
#include "main/image/LineScanImage.h"
#include "main/image/PixelTimeChart.h"
#include "main/view/ChartAxes.h"
#include "main/UnitMain.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace UnitCameraDefs;

namespace {

using TRows = QList<QStringList>;  // pixel, value as typed

// The simulated lamp's scale (README): 329.0 + 0.36 p - 1.6e-5 p² nm.
double lampScale(double p) { return 329.0 + 0.36 * p - 1.6e-5 * p * p; }

// The README's lamp lines: nm, and the pixel at rest.
struct TLampLine {
    double nm, pixel;
};
constexpr TLampLine kLampLines[] = {{404.66, 212.2}, {435.83, 300.8}, {546.07, 620.1}, {750.39, 1238.7},
                                    {763.51, 1279.8}, {811.53, 1431.4}, {912.30, 1757.6}};

// Sampled Gaussians of (centre, FWHM) px and 20000 counts on 1000.
std::vector<uint16_t> gaussians(const QList<QPointF> &peaks)
{
    std::vector<uint16_t> line(NUMBER_OF_PIXELS, 1000);
    for (const QPointF &peak : peaks) {
        const double sigma = peak.y() / (2 * std::sqrt(2 * std::log(2.0)));
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            line[static_cast<size_t>(i)] +=
                static_cast<uint16_t>(std::lround(20000 * std::exp(-0.5 * std::pow((i - peak.x()) / sigma, 2))));
    }
    return line;
}

// The rows of a copied table, each split at its tabs.
QList<QStringList> rowsOf(const QString &text)
{
    QList<QStringList> rows;
    for (const QString &row : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << row.split(QLatin1Char('\t'));
    return rows;
}

TPixelCalibration lampCalibration()
{
    std::vector<TCalibrationPoint> points;
    for (double p : {100.0, 700.0, 1900.0})
        points.push_back({p, lampScale(p)});
    return TPixelCalibration::Fit(points, 2).calibration;
}

}  // namespace

class tst_calibrationwindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLineChart> chart;

    TfmCalibration *window() const { return chart->findChild<TfmCalibration *>(QStringLiteral("fmCalibration")); }
    template <typename T> T *control(const char *name) const { return window()->findChild<T *>(QLatin1String(name)); }
    QTableWidget *table() const { return control<QTableWidget>("tbl_points"); }
    QString message() const { return control<QLabel>("lbl_message")->text(); }

    void open()
    {
        chartEntry(chart.get(), "calibratePixelAxis")->trigger();
        QVERIFY(window());
        QTRY_VERIFY(window()->isVisible());
        QVERIFY(!window()->isModal());
        QCOMPARE(window()->windowTitle(), QStringLiteral("Pixel axis calibration"));
    }
    // Types the rows into the table as a user's edits do, one cell at a time.
    void type(const TRows &rows)
    {
        table()->setRowCount(std::max<int>(TPixelCalibration::MIN_POINTS, static_cast<int>(rows.size())));
        for (int r = 0; r < table()->rowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                table()->setItem(r, c, new QTableWidgetItem(rows.value(r).value(c)));
    }
    void click(const char *button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    std::vector<double> inForce() const { return chart->Calibration().Coefficients(); }
    // The columns of the plot where grid lines are drawn, on a row at mid-height.
    QList<int> gridColumns() const
    {
        const QImage picture = chart->grab().toImage();
        const QRect plot = chart->PlotArea();
        QList<int> columns;
        for (int x = plot.left() + 1; x < plot.right(); ++x)
            if (picture.pixelColor(x, plot.center().y()) == QColor(0xdc, 0xdc, 0xdc))
                columns << x;
        return columns;
    }

private slots:
    void init() { QVERIFY(openChart(chart)); }
    void cleanup() { chart.reset(); }

    // What cannot be a calibration is said in the window; Apply then asks
    // nothing, and the calibration in force stays.
    void refusals_data()
    {
        QTest::addColumn<TRows>("rows");
        QTest::addColumn<QString>("said");
        QTest::newRow("one point") << TRows{{"100", "400"}} << "at least 2 points";
        QTest::newRow("no points") << TRows{} << "at least 2 points";
        QTest::newRow("duplicate pixels") << TRows{{"100", "400"}, {"100", "410"}, {"900", "650"}} << "given twice";
        QTest::newRow("not a number") << TRows{{"100", "400"}, {"9OO", "650"}} << "Row 2: \"9OO\" is not a number";
        QTest::newRow("value missing") << TRows{{"100", "400"}, {"900", ""}} << "Row 2: type its value";
        QTest::newRow("turns") << TRows{{"0", "400"}, {"1000", "800"}, {"2047", "500"}} << "turns at pixel";
        QTest::newRow("flat") << TRows{{"0", "400"}, {"2047", "400"}} << "the same at every pixel";
        QTest::newRow("off the sensor") << TRows{{"100", "400"}, {"2100", "900"}} << "outside 0 to 2047";
    }
    void refusals()
    {
        QFETCH(TRows, rows);
        QFETCH(QString, said);
        chart->SetCalibration(lampCalibration());
        const std::vector<double> before = inForce();
        open();
        QSignalSpy asked(window(), &TfmCalibration::applyRequested);
        type(rows);
        QVERIFY2(message().contains(said), qPrintable(message()));
        click("btn_apply");
        QCOMPARE(asked.count(), 0);
        QVERIFY2(message().contains(said) && message().contains(QStringLiteral("unchanged")), qPrintable(message()));
        QCOMPARE(inForce(), before);
    }

    // Apply by Return puts the fit in force on the axis, the corner and the
    // views that follow the chart; Remove goes back to pixels.
    void applyAndRemove()
    {
        QSignalSpy changed(chart.get(), &TLineChart::calibrationChanged);
        open();
        type({{"100", QString::number(lampScale(100))}, {"1000", QString::number(lampScale(1000))}});
        QComboBox *fit = control<QComboBox>("cb_fit");
        QCOMPARE(fit->currentText(), QStringLiteral("Linear"));
        type({{"100", QString::number(lampScale(100))},
              {"1000", QString::number(lampScale(1000))},
              {"1900", QString::number(lampScale(1900))}});
        // The highest fit the points allow, the one above greyed.
        QCOMPARE(fit->currentText(), QStringLiteral("Quadratic"));
        const auto *fits = qobject_cast<QStandardItemModel *>(fit->model());
        QVERIFY(!fits->item(2)->isEnabled());
        QCOMPARE(table()->item(1, 2)->text(), QStringLiteral("0.000"));
        QVERIFY(control<QLabel>("lbl_rms")->text().startsWith(QStringLiteral("RMS residual: 0.000")));

        // The chart's keys stay the chart's: a P typed in the window finds no peaks.
        QApplication::setActiveWindow(window());
        QTRY_COMPARE(QApplication::activeWindow(), window());
        control<QLineEdit>("ed_unit")->setFocus();
        QTest::keyClick(control<QLineEdit>("ed_unit"), Qt::Key_P);
        QVERIFY(!chartEntry(chart.get(), "findPeaks")->isChecked());
        QCOMPARE(control<QLineEdit>("ed_unit")->text(), QStringLiteral("nmp"));
        QTest::keyClick(control<QLineEdit>("ed_unit"), Qt::Key_Backspace);
        QTest::keyClick(control<QLineEdit>("ed_unit"), Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        QVERIFY(chart->Calibration().Valid());
        QCOMPARE(chart->Calibration().Order(), 2);
        QVERIFY(std::abs(chart->Calibration().Value(620.1) - lampScale(620.1)) < 1e-9);
        QCOMPARE(chart->AxisX().titleText(), QStringLiteral("Wavelength (nm)"));
        QVERIFY2(chart->CornerText().contains(QStringLiteral("Wavelength (nm): quadratic, RMS 0.000 nm")),
                 qPrintable(chart->CornerText()));
        QVERIFY(window()->isVisible());

        click("btn_remove");
        QCOMPARE(changed.count(), 2);
        QVERIFY(!chart->Calibration().Valid());
        QCOMPARE(chart->AxisX().titleText(), QStringLiteral("Pixel"));
        QVERIFY(!chart->CornerText().contains(QStringLiteral("Wavelength")));
    }

    // Ctrl+V in the window takes each form of text; Copy's text comes back whole.
    void paste_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("title");
        QTest::newRow("tabs") << "100\t365\n700\t565.2\n1900\t955.3\n" << 3 << 2 << "Wavelength (nm)";
        QTest::newRow("blanks") << "100   365\n700 565.2\n" << 2 << 1 << "Wavelength (nm)";
        QTest::newRow("commas") << "100,365\n700,565.2\n1900,955.3\n1200,700\n" << 4 << 3 << "Wavelength (nm)";
        QTest::newRow("semicolons") << "100;365\n700;565.2\n" << 2 << 1 << "Wavelength (nm)";
        QTest::newRow("header") << "Pixel\tEnergy (eV)\n100\t3.4\n1900\t1.3\n" << 2 << 1 << "Energy (eV)";
        QTest::newRow("coefficients") << "Coefficients\t329\t0.36\t-1.6e-5\n" << 0 << 2 << "Wavelength (nm)";
    }
    void paste()
    {
        QFETCH(QString, text);
        QFETCH(int, points);
        QFETCH(int, order);
        QFETCH(QString, title);
        open();
        QSignalSpy asked(window(), &TfmCalibration::applyRequested);
        QGuiApplication::clipboard()->setText(text);
        QApplication::setActiveWindow(window());
        QTRY_COMPARE(QApplication::activeWindow(), window());
        // Also from the name field: a calibration's lines are no name.
        control<QLineEdit>("ed_name")->setFocus();
        QTest::keyClick(control<QLineEdit>("ed_name"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(control<QLineEdit>("ed_name")->text(), title.section(QLatin1Char(' '), 0, 0));
        QVERIFY2(window()->Result().Ok(), qPrintable(window()->Result().error));
        QCOMPARE(static_cast<int>(window()->Result().calibration.Points().size()), points);
        QCOMPARE(window()->Result().calibration.Order(), order);
        QCOMPARE(window()->Result().calibration.Title(), title);
        click("btn_apply");
        QCOMPARE(asked.count(), 1);

        // Copied, changed, pasted back: the same calibration.
        const TPixelCalibration copied = window()->Result().calibration;
        click("btn_copy");
        type({{"5", "1"}, {"6", "2"}});
        control<QLineEdit>("ed_name")->setText(QStringLiteral("Other"));
        click("btn_paste");
        QCOMPARE(window()->Result().calibration.Coefficients(), copied.Coefficients());
        QCOMPARE(window()->Result().calibration.Points(), copied.Points());
        QCOMPARE(window()->Result().calibration.Title(), copied.Title());
    }

    // Text that is no calibration is refused whole: the table stays.
    void pasteRefused()
    {
        open();
        type({{"100", "400"}, {"900", "650"}});
        QGuiApplication::clipboard()->setText(QStringLiteral("100\t365\n700\tgreen\n"));
        click("btn_paste");
        QVERIFY2(message().startsWith(QStringLiteral("Not pasted: Line 2")), qPrintable(message()));
        QCOMPARE(table()->item(1, 0)->text(), QStringLiteral("900"));
        QVERIFY(window()->Result().Ok());
    }

    // Each label at a round value of the unit, its grid line where the
    // fit's inverse puts that value, within half a screen pixel; zoomed too.
    void axisTicks_data()
    {
        QTest::addColumn<double>("xMin");
        QTest::addColumn<double>("xMax");
        // Steps of 1, 2 or 5 times a power of ten; which of them fits depends
        // on the labels' font (Tahoma under Windows, narrower: 50 nm).
        QTest::addColumn<QList<double>>("steps");
        QTest::newRow("whole sensor") << 0.0 << 2047.0 << QList<double>{50, 100};
        QTest::newRow("zoomed") << 600.0 << 660.0 << QList<double>{2};
        QTest::newRow("zoomed far") << 1000.0 << 1010.0 << QList<double>{0.5};
    }
    void axisTicks()
    {
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        QFETCH(QList<double>, steps);
        chart->SetCalibration(lampCalibration());
        chart->ShowPixelRange(xMin, xMax);
        const TCalibratedTicks ticks =
            ChartAxes::CalibratedTicks(chart->AxisX(), chart->PlotArea().width(), QFontMetrics(chart->font()));
        QVERIFY2(steps.contains(ticks.step), qPrintable(QString::number(ticks.step)));
        const double step = ticks.step;
        QVERIFY(ticks.ticks.size() >= 3);
        const TPixelMapping axis = ChartAxes::PixelMapping(chart->PlotArea(), chart->AxisX());
        QList<int> expected;
        for (const TCalibratedTick &tick : ticks.ticks) {
            QCOMPARE(std::remainder(tick.value, step), 0.0);
            const double x = axis.ScreenX(lampCalibration().Pixel(tick.value));
            QVERIFY(std::abs(axis.ScreenX(tick.pixel) - x) < 0.5);
            if (std::lround(x) > chart->PlotArea().left() && std::lround(x) < chart->PlotArea().right())
                expected << static_cast<int>(std::lround(x));
        }
        QTRY_COMPARE(gridColumns(), expected);
    }

    // The image's read-out and the pixel over time's title give the value first.
    void viewsReadOut()
    {
        const TPixelCalibration lamp = lampCalibration();
        QCOMPARE(TLineScanImage::ReadOutText({620, 3, 0.25, 120, 120, QStringLiteral("count"), 0}, lamp),
                 QStringLiteral("546.05 nm   pixel 620   3 lines ago (0.250 s)   count 120"));
        QCOMPARE(TLineScanImage::ReadOutText({620, 3, 0.25, 120, 120, QStringLiteral("count"), 0}),
                 QStringLiteral("pixel 620   3 lines ago (0.250 s)   count 120"));
        TLineHistory history(4);
        TPixelTimeChart pixelTime(history);
        pixelTime.SetPixel(1000);
        QCOMPARE(pixelTime.Title(), QStringLiteral("pixel 1000"));
        pixelTime.SetCalibration(lamp);
        QCOMPARE(pixelTime.Title(), QStringLiteral("673.00 nm   pixel 1000"));
        QCOMPARE(TChartReadOut::Text({1000, 2.5}, 2, lamp), QStringLiteral("673.00 nm   pixel 1000   count 2.50"));
    }

    // Copy line: the calibrated column after the pixel's, to 3 decimals,
    // the held traces' columns still after the counts; none without.
    void copiedLine_data()
    {
        QTest::addColumn<bool>("calibrated");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("pixel1000");
        QTest::newRow("pixels") << false << false << QStringList{"Pixel", "Counts"} << QStringList{"1000", "3000"};
        QTest::newRow("calibrated") << true << false << QStringList{"Pixel", "Wavelength (nm)", "Counts"}
                                    << QStringList{"1000", "673.000", "3000"};
        QTest::newRow("calibrated, a kept trace") << true << true
                                                  << QStringList{"Pixel", "Wavelength (nm)", "Counts", "Kept"}
                                                  << QStringList{"1000", "673.000", "3000", "3000"};
    }
    void copiedLine()
    {
        QFETCH(bool, calibrated);
        QFETCH(bool, held);
        QFETCH(QStringList, header);
        QFETCH(QStringList, pixel1000);
        QVERIFY(drawLine(*chart, ramp(2000)));
        if (calibrated)
            chart->SetCalibration(lampCalibration());
        if (held)
            chartEntry(chart.get(), "keepTrace")->trigger();
        const QList<QStringList> rows = rowsOf(copiedText(chart.get()));
        QCOMPARE(rows.size(), NUMBER_OF_PIXELS + 1);
        QCOMPARE(rows[0], header);
        QCOMPARE(rows[1001], pixel1000);
        if (calibrated) {
            QCOMPARE(rows[1][1], QStringLiteral("329.000"));
            QCOMPARE(rows[NUMBER_OF_PIXELS][1], QString::number(lampScale(NUMBER_OF_PIXELS - 1), 'f', 3));
        }
    }

    // Copy peaks: the calibrated centre and the width in the unit after the
    // pixel; the labels the calibrated centres.
    void peaksInUnit()
    {
        const QList<QPointF> peaks{{400.3, 4}, {1300.6, 8}};
        QVERIFY(drawLine(*chart, gaussians(peaks)));
        const TPixelCalibration lamp = lampCalibration();
        chart->SetCalibration(lamp);
        chartEntry(chart.get(), "findPeaks")->trigger();
        QTRY_COMPARE(chart->CornerText().count(QStringLiteral("2 peaks")), 1);
        const QList<QStringList> rows = rowsOf(copiedText(chart.get(), Qt::CTRL | Qt::SHIFT | Qt::Key_P));
        QCOMPARE(rows.value(0), (QStringList{"Pixel", "Wavelength (nm)", "FWHM (nm)", "FWHM", "Height", "Area"}));
        QCOMPARE(rows.size(), 3);
        for (int r = 1; r < rows.size(); ++r) {
            const double centre = rows[r][0].toDouble();
            const QPointF &truth = std::abs(centre - peaks[0].x()) < 1 ? peaks[0] : peaks[1];
            QVERIFY2(std::abs(rows[r][1].toDouble() - lampScale(truth.x())) < 0.02, qPrintable(rows[r].join(' ')));
            QCOMPARE(rows[r][1].section(QLatin1Char('.'), 1).size(), 3);
            const double slope = 0.36 - 3.2e-5 * truth.x();
            QVERIFY2(std::abs(rows[r][2].toDouble() - truth.y() * slope) < 0.02 * truth.y() * slope,
                     qPrintable(rows[r].join(' ')));
            // The width in the unit is the table's own FWHM times the slope at its centre.
            QVERIFY(std::abs(rows[r][2].toDouble() - rows[r][3].toDouble() * lamp.Slope(centre)) < 0.003);
            QCOMPARE(TChartPeaks::Label({centre}, lamp), QString::number(lamp.Value(centre), 'f', 2));
        }
    }

    // Add found peaks fills the pixel column from the peaks on show, and is
    // greyed while there are none.
    void addFoundPeaks()
    {
        open();
        QPushButton *add = control<QPushButton>("btn_addpeaks");
        QVERIFY(!add->isEnabled());
        QVERIFY(drawLine(*chart, gaussians({{300.25, 3}, {900.5, 3}, {1500.75, 3}})));
        chartEntry(chart.get(), "findPeaks")->trigger();
        QTRY_VERIFY(add->isEnabled());
        click("btn_addpeaks");
        QCOMPARE(table()->rowCount(), 3);
        const double centres[] = {300.25, 900.5, 1500.75};
        for (int r = 0; r < 3; ++r) {
            QVERIFY2(std::abs(table()->item(r, 0)->text().toDouble() - centres[r]) < 0.05,
                     qPrintable(table()->item(r, 0)->text()));
            QVERIFY(table()->item(r, 1)->text().isEmpty());
        }
        // Already in the table: not again.
        click("btn_addpeaks");
        QCOMPARE(table()->rowCount(), 3);
        chartEntry(chart.get(), "findPeaks")->trigger();
        QTRY_VERIFY(!add->isEnabled());
    }
};

// As a user on the simulated lamp: Find peaks, Add found peaks, the
// README's wavelengths typed, Apply: the green mercury line reads 546.07 nm.
class tst_calibrationlamp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(bindSimulatedDriver(), qPrintable(driverLoadError())); }

    void greenLine()
    {
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TLineChart *chart = form(window).Chart1();
        QTest::mouseClick(form(window).btn_enum(), Qt::LeftButton);
        QTest::mouseClick(form(window).btn_start(), Qt::LeftButton);
        QCOMPARE(form(window).btn_start()->text(), QStringLiteral("Stop"));
        chartEntry(chart, "averaging16")->trigger();
        chartEntry(chart, "findPeaks")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(chart->CornerText().contains(QStringLiteral("20 peaks")), 10000);

        chartEntry(chart, "calibratePixelAxis")->trigger();
        auto *calibration = chart->findChild<TfmCalibration *>(QStringLiteral("fmCalibration"));
        QVERIFY(calibration);
        auto *add = calibration->findChild<QPushButton *>(QStringLiteral("btn_addpeaks"));
        QTRY_VERIFY(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        auto *table = calibration->findChild<QTableWidget *>(QStringLiteral("tbl_points"));
        QVERIFY(table->rowCount() >= 5);
        // The lines of the README's table that the peaks found, their wavelengths typed.
        int typed = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            const double pixel = QLocale().toDouble(table->item(r, 0)->text());
            for (const TLampLine &lamp : kLampLines)
                if (std::abs(pixel - lamp.pixel) < 1.5) {
                    table->item(r, 1)->setText(QString::number(lamp.nm));
                    ++typed;
                }
        }
        QVERIFY2(typed >= 5, qPrintable(QString::number(typed)));
        // The peaks that are not the README's lines go.
        auto *removeRow = calibration->findChild<QPushButton *>(QStringLiteral("btn_removerow"));
        for (int r = table->rowCount() - 1; r >= 0; --r)
            if (table->item(r, 1)->text().isEmpty()) {
                table->setCurrentCell(r, 0);
                QTest::mouseClick(removeRow, Qt::LeftButton);
            }
        QVERIFY2(calibration->Result().Ok(), qPrintable(calibration->Result().error));
        QTest::mouseClick(calibration->findChild<QPushButton *>(QStringLiteral("btn_apply")), Qt::LeftButton);
        QVERIFY(chart->Calibration().Valid());

        // The green line in Copy peaks, as Find peaks has it now.
        const QList<QStringList> rows = rowsOf(copiedText(chart, Qt::CTRL | Qt::SHIFT | Qt::Key_P));
        QCOMPARE(rows.value(0).value(1), QStringLiteral("Wavelength (nm)"));
        double green = -1, greenNm = 0;
        for (const QStringList &row : rows.mid(1))
            if (std::abs(row.value(1).toDouble() - 546.07) < 1)
                green = row.value(0).toDouble(), greenNm = row.value(1).toDouble();
        QVERIFY(green > 0);
        QVERIFY2(std::abs(greenNm - 546.07) < 0.1, qPrintable(QString::number(greenNm, 'f', 3)));
        const QString readOut = TChartReadOut::Text({static_cast<int>(std::lround(green)), 1000}, 0,
                                                    chart->Calibration());
        QVERIFY2(std::abs(QLocale().toDouble(readOut.section(QLatin1Char(' '), 0, 0)) - 546.07) < 0.1,
                 qPrintable(readOut));
        QVERIFY(readOut.contains(QStringLiteral(" nm   pixel ")));
        // The views on the chart's pixel axis learnt it from the chart.
        auto *image = window.findChild<TLineScanImage *>(QStringLiteral("Image1"));
        QCOMPARE(image->Calibration().Coefficients(), chart->Calibration().Coefficients());
        auto *pixelTime = window.findChild<TPixelTimeChart *>(QStringLiteral("PixelTime1"));
        pixelTime->SetPixel(static_cast<int>(std::lround(green)));
        QVERIFY2(pixelTime->Title().contains(QRegularExpression(QStringLiteral("^546\\.0\\d nm   pixel 620$"))),
                 qPrintable(pixelTime->Title()));
        QTest::mouseClick(form(window).btn_opendevice(), Qt::LeftButton);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int failed = 0;
    {
        tst_calibrationwindow window;
        failed += QTest::qExec(&window, argc, argv);
    }
    {
        tst_calibrationlamp lamp;
        failed += QTest::qExec(&lamp, argc, argv);
    }
    return failed;
}

#include "tst_calibrationwindow.moc"
