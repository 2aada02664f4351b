// The line's way from the raw line to the line drawn, without a widget:
// what a redraw draws and what stays beside it, line by line.
#include "main/data/line/LinePipeline.h"

#include <QtTest>

#include <cstdint>
#include <vector>

namespace {

constexpr int kPixels = 8;
using Line = std::vector<uint16_t>;
using Values = std::vector<double>;

Line flat(uint16_t count) { return Line(kPixels, count); }
Values values(double v) { return Values(kPixels, v); }

// Adds `by` to every pixel.
class TShift : public TLineStage
{
public:
    explicit TShift(double by) : FBy(by) {}
    void Apply(std::vector<double> &line) override
    {
        ApplyTo(line.data(), line.data(), static_cast<int>(line.size()));
    }
    double ValueAt(int, double v) const override { return v + FBy; }
    void ApplyTo(const double *in, double *out, int n) const override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] + FBy;
    }

private:
    double FBy;
};

}  // namespace

Q_DECLARE_METATYPE(Line)
Q_DECLARE_METATYPE(Values)

class tst_linepipeline : public QObject
{
    Q_OBJECT

    TLinePipeline line;

    void take(uint16_t count)
    {
        const Line l = flat(count);
        line.Take(l.data(), kPixels);
    }

private slots:
    void init()
    {
        line = TLinePipeline();
        line.Reset(kPixels);
    }

    void resetDrawsZeros()
    {
        QCOMPARE(line.Drawn(), values(0));
        QCOMPARE(line.Newest(), flat(0));
        QVERIFY(line.WholeCounts());
    }

    // What a redraw reports and draws after lines came between redraws.
    void make_data()
    {
        QTest::addColumn<int>("averaging");
        QTest::addColumn<QList<int>>("fed");   // flat lines between two redraws
        QTest::addColumn<bool>("newLine");
        QTest::addColumn<double>("drawn");
        QTest::addColumn<int>("newest");       // the raw line kept beside it
        QTest::newRow("nothing came") << 1 << QList<int>{} << false << 0.0 << 0;
        QTest::newRow("the newest of three") << 1 << QList<int>{10, 20, 30} << true << 30.0 << 30;
        // The mean's ring starts at the line there was (0) when averaging began.
        QTest::newRow("the mean of four, all entered") << 4 << QList<int>{40, 80, 120} << true << 60.0 << 120;
        QTest::newRow("the mean of four, the oldest gone") << 4 << QList<int>{4, 8, 12, 16} << true << 10.0 << 16;
    }

    void make()
    {
        QFETCH(int, averaging);
        QFETCH(QList<int>, fed);
        QFETCH(bool, newLine);
        QFETCH(double, drawn);
        QFETCH(int, newest);
        line.SetAveraging(averaging);
        line.Make();
        for (int count : fed)
            take(static_cast<uint16_t>(count));
        const TLineMade made = line.Make();
        QCOMPARE(made.newLine, newLine);
        QCOMPARE(line.Drawn(), values(drawn));
        QCOMPARE(line.Newest(), flat(static_cast<uint16_t>(newest)));
        QCOMPARE(line.WholeCounts(), averaging == 1);
        QCOMPARE(line.Received(), quint64(fed.size()));
    }

    // A line that came after the last redraw is not drawn until the next.
    void drawnOnlyAtMake()
    {
        take(100);
        QCOMPARE(line.Drawn(), values(0));
        line.Make();
        QCOMPARE(line.Drawn(), values(100));
    }

    // A line of another length than the pipeline's: a short one fills its
    // pixels (the others keep theirs), a long one is cut to the pipeline's.
    void lineLength_data()
    {
        QTest::addColumn<Line>("taken");
        QTest::addColumn<Values>("drawn");
        QTest::newRow("short") << Line{7, 7} << Values{7, 7, 50, 50, 50, 50, 50, 50};
        QTest::newRow("long") << Line{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << Values{1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("none") << Line{} << values(50);
    }
    void lineLength()
    {
        QFETCH(Line, taken);
        QFETCH(Values, drawn);
        take(50);
        line.Take(taken.data(), static_cast<int>(taken.size()));
        line.Make();
        QCOMPARE(line.Drawn(), drawn);
        QCOMPARE(line.Newest().size(), size_t(kPixels));
    }

    // Whole counts and the decimals the line drawn is written with: a dark
    // that was a mean leaves fractions after the averaging ends.
    void decimals_data()
    {
        QTest::addColumn<int>("darkTakenAt");  // averaging; 0: no dark
        QTest::addColumn<int>("averaging");
        QTest::addColumn<int>("decimals");
        QTest::newRow("raw") << 0 << 1 << 0;
        QTest::newRow("a mean of 4") << 0 << 4 << 2;
        QTest::newRow("a mean of 256") << 0 << 256 << 4;
        QTest::newRow("less a raw dark") << 1 << 1 << 0;
        QTest::newRow("less a dark that was a mean of 16") << 16 << 1 << 4;
        QTest::newRow("a mean of 4 less a dark of 64") << 64 << 4 << 4;
    }
    void decimals()
    {
        QFETCH(int, darkTakenAt);
        QFETCH(int, averaging);
        QFETCH(int, decimals);
        if (darkTakenAt > 0) {
            line.SetAveraging(darkTakenAt);
            take(3);
            line.Make();
            line.TakeDark();
            QVERIFY(line.SetDarkSubtracted(true));
        }
        line.SetAveraging(averaging);
        take(1);
        line.Make();
        QCOMPARE(line.Decimals(), decimals);
        QCOMPARE(line.WholeCounts(), decimals == 0);
        // Written to that many decimals, every value reads back to within
        // half its last decimal.
        for (double v : line.Drawn())
            QVERIFY(std::abs(QString::number(v, 'f', decimals).toDouble() - v) <= 0.5 * std::pow(10.0, -decimals));
    }

    // The dark is the line before subtraction as drawn (the mean while
    // averaging), subtracted below zero; a setting change remakes the line
    // at the next redraw without a new line.
    void dark()
    {
        QVERIFY(!line.SetDarkSubtracted(true));  // nothing to subtract
        line.SetAveraging(4);
        take(1000);
        take(1000);
        take(1000);
        take(1000);
        line.Make();
        line.TakeDark();
        QVERIFY(line.HasDark());
        QVERIFY(line.SetDarkSubtracted(true));
        QVERIFY(!line.WholeCounts());
        TLineMade made = line.Make();
        QVERIFY(!made.newLine);
        QVERIFY(made.remade);
        QCOMPARE(line.Drawn(), values(0));
        line.SetAveraging(1);
        take(400);
        line.Make();
        QCOMPARE(line.Drawn(), values(-600));
        QCOMPARE(line.Newest(), flat(400));  // the raw line, for what the camera saw

        line.ClearDark();
        QVERIFY(!line.HasDark());
        QVERIFY(!line.DarkSubtracted());
        made = line.Make();
        QVERIFY(made.remade);
        QCOMPARE(line.Drawn(), values(400));
        QVERIFY(!line.Make().remade);
    }

    // Later stages act after the dark, in the order added.
    void stages()
    {
        TShift up(5), down(-2);
        take(10);
        line.Make();
        line.TakeDark();
        line.SetDarkSubtracted(true);
        line.AddStage(&up);
        line.AddStage(&down);
        take(30);
        line.Make();
        QCOMPARE(line.Drawn(), values(30 - 10 + 5 - 2));
    }

    void darkWhileSubtracted_data()
    {
        QTest::addColumn<int>("averaging");
        QTest::addColumn<QList<int>>("fed");  // flat lines after the first dark (of 1000) is subtracted
        QTest::addColumn<double>("dark");     // the dark then taken
        QTest::newRow("a line") << 1 << QList<int>{1500} << 1500.0;
        QTest::newRow("the mean of four") << 4 << QList<int>{1400, 1400, 1400, 1800} << 1500.0;
    }

    // A dark taken while one is subtracted is the line before subtraction,
    // not what is left after it.
    void darkWhileSubtracted()
    {
        QFETCH(int, averaging);
        QFETCH(QList<int>, fed);
        QFETCH(double, dark);
        take(1000);
        line.Make();
        line.TakeDark();
        QVERIFY(line.SetDarkSubtracted(true));
        line.SetAveraging(averaging);
        for (int count : fed)
            take(static_cast<uint16_t>(count));
        line.Make();
        QCOMPARE(line.Drawn(), values(dark - 1000));
        line.TakeDark();
        QVERIFY(line.DarkSubtracted());
        line.Make();
        QCOMPARE(line.Drawn(), values(0));
        take(1700);
        line.SetAveraging(1);
        line.Make();
        QCOMPARE(line.Drawn(), values(1700 - dark));
    }

    void resetWhileAveraging_data()
    {
        QTest::addColumn<QList<int>>("fed");  // flat lines after the reset
        QTest::addColumn<double>("mean");
        // The mean starts anew at the reset's line of zeros.
        QTest::newRow("nothing yet") << QList<int>{} << 0.0;
        QTest::newRow("one line") << QList<int>{100} << 50.0;
        QTest::newRow("three lines") << QList<int>{100, 200, 300} << 150.0;
        QTest::newRow("four: the zeros gone") << QList<int>{100, 200, 300, 400} << 250.0;
    }

    // A reset while averaging starts the mean's count from nothing: the
    // lines before it are neither in the mean nor counted.
    void resetWhileAveraging()
    {
        QFETCH(QList<int>, fed);
        QFETCH(double, mean);
        line.SetAveraging(4);
        for (int i = 0; i < 6; ++i)
            take(9000);
        line.Make();
        QCOMPARE(line.Drawn(), values(9000));
        line.Reset(kPixels);
        QCOMPARE(line.Averaging(), 4);
        for (int count : fed)
            take(static_cast<uint16_t>(count));
        line.Make();
        QCOMPARE(line.Drawn(), values(mean));
    }

    // A reset drops the dark: it belonged to another line.
    void resetDropsDark()
    {
        take(10);
        line.Make();
        line.TakeDark();
        line.SetDarkSubtracted(true);
        line.Reset(kPixels);
        QVERIFY(!line.HasDark());
        QVERIFY(!line.DarkSubtracted());
        QCOMPARE(line.Drawn(), values(0));
    }
};

QTEST_APPLESS_MAIN(tst_linepipeline)
#include "tst_linepipeline.moc"
