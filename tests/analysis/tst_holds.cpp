// Held traces on the real chart: a known sequence of lines handed over as a
// camera would, the entries picked by their keys, and the traces read back
// from the copied line's columns.
#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace UnitCameraDefs;

namespace {

using Line = std::vector<uint16_t>;

// Line k: every pixel different, the largest and smallest at each pixel
// coming from different lines.
Line sequenceLine(int k)
{
    Line line(NUMBER_OF_PIXELS);
    for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
        line[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + (i * 37 + k * 1013) % 5000);
    return line;
}

std::vector<double> valuesOf(int k)
{
    const Line line = sequenceLine(k);
    return {line.begin(), line.end()};
}

}  // namespace

class tst_holds : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLineChart> chart;

    QAction *action(const char *name) const { return chart->findChild<QAction *>(QString::fromLatin1(name)); }
    void show(const Line &line) { QVERIFY(drawLine(*chart, line)); }
    // Lines one after another, with no redraw between them, then one redraw.
    void feed(int from, int to)
    {
        QSignalSpy drawn(chart.get(), &TLineChart::redrawn);
        for (int k = from; k < to; ++k) {
            const Line line = sequenceLine(k);
            chart->SetCounts(line.data(), NUMBER_OF_PIXELS);
        }
        QTRY_VERIFY(drawn.count() > 0);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        chart->setFocus();
        QTest::keyClick(chart.get(), k, modifiers);
    }
    QStringList copied() { return copiedText(chart.get()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // Column `c` of the copied rows, as counts.
    static std::vector<double> column(const QStringList &rows, int c)
    {
        std::vector<double> values;
        for (qsizetype r = 1; r < rows.size(); ++r)
            values.push_back(rows[r].split(QLatin1Char('\t')).value(c).toDouble());
        return values;
    }
    static std::vector<double> envelope(int from, int to, bool max, double less = 0)
    {
        std::vector<double> values(NUMBER_OF_PIXELS);
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i) {
            double v = sequenceLine(from)[static_cast<size_t>(i)];
            for (int k = from + 1; k < to; ++k)
                v = max ? std::max<double>(v, sequenceLine(k)[static_cast<size_t>(i)])
                        : std::min<double>(v, sequenceLine(k)[static_cast<size_t>(i)]);
            values[static_cast<size_t>(i)] = v - less;
        }
        return values;
    }
    // Today's text of the line: no column but the counts.
    static QString plainText(const Line &line)
    {
        QString text = QStringLiteral("Pixel\tCounts\n");
        for (int i = 0; i < NUMBER_OF_PIXELS; ++i)
            text += QStringLiteral("%1\t%2\n").arg(i).arg(line[static_cast<size_t>(i)]);
        return text;
    }

private slots:
    void init() { QVERIFY(openChart(chart)); }
    void cleanup() { chart.reset(); }

    // The envelope of every line that came after the holds were turned on,
    // lines between redraws included; the line on show then is not in it.
    void envelope_data()
    {
        QTest::addColumn<bool>("max");
        QTest::addColumn<bool>("min");
        QTest::addColumn<QString>("header");
        QTest::newRow("max") << true << false << "Pixel\tCounts\tMax hold";
        QTest::newRow("min") << false << true << "Pixel\tCounts\tMin hold";
        QTest::newRow("both") << true << true << "Pixel\tCounts\tMax hold\tMin hold";
    }
    void envelope()
    {
        QFETCH(bool, max);
        QFETCH(bool, min);
        QFETCH(QString, header);
        Line before(NUMBER_OF_PIXELS, 65000);
        before[5] = 0;
        show(before);  // beyond every line of the sequence both ways
        if (max)
            key(Qt::Key_M);
        if (min)
            key(Qt::Key_N);
        QCOMPARE(action("maxHold")->isChecked(), max);
        QCOMPARE(action("minHold")->isChecked(), min);
        feed(0, 7);
        feed(7, 9);
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), header);
        QCOMPARE(rows.size(), NUMBER_OF_PIXELS + 1);
        QCOMPARE(column(rows, 1), valuesOf(8));
        int c = 2;
        if (max)
            QCOMPARE(column(rows, c++), envelope(0, 9, true));
        if (min)
            QCOMPARE(column(rows, c++), envelope(0, 9, false));
    }

    // With the dark subtracted, the holds are drawn less it, as the line.
    void lessTheDark()
    {
        const Line dark(NUMBER_OF_PIXELS, 400);
        show(dark);
        key(Qt::Key_D);
        key(Qt::Key_D, Qt::ShiftModifier);
        QVERIFY(action("subtractDark")->isChecked());
        show(sequenceLine(0));
        key(Qt::Key_M);
        feed(1, 5);
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\tCounts\tMax hold"));
        QCOMPARE(column(rows, 2), envelope(1, 5, true, 400));
    }

    // Keep trace holds the line drawn when picked (the mean, less the dark),
    // whatever comes after.
    void keep_data()
    {
        QTest::addColumn<int>("averaging");
        QTest::addColumn<bool>("dark");
        QTest::newRow("a line") << 1 << false;
        QTest::newRow("a mean") << 4 << false;
        QTest::newRow("less the dark") << 1 << true;
    }
    void keep()
    {
        QFETCH(int, averaging);
        QFETCH(bool, dark);
        if (dark) {
            show(Line(NUMBER_OF_PIXELS, 400));
            key(Qt::Key_D);
            key(Qt::Key_D, Qt::ShiftModifier);
        }
        action(qPrintable(QStringLiteral("averaging%1").arg(averaging)))->trigger();
        feed(0, 4);
        const std::vector<double> drawn = chart->DrawnLine();
        if (averaging > 1 || dark)
            QVERIFY(drawn != valuesOf(3));  // the check below tells the line drawn from the raw line
        key(Qt::Key_K);
        QVERIFY(action("keepTrace")->isChecked());
        feed(4, 6);
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\tCounts\tKept"));
        QCOMPARE(column(rows, 2), drawn);
        QCOMPARE(column(rows, 1), chart->DrawnLine());
    }

    // A hold turned off and on again starts at the next line: nothing of
    // what it held before, nor of the lines while it was off.
    void holdAgain_data()
    {
        QTest::addColumn<bool>("max");
        QTest::newRow("max") << true;
        QTest::newRow("min") << false;
    }
    void holdAgain()
    {
        QFETCH(bool, max);
        const Qt::Key hold = max ? Qt::Key_M : Qt::Key_N;
        show(sequenceLine(0));
        key(hold);
        feed(1, 6);
        key(hold);
        feed(6, 9);
        key(hold);
        feed(9, 11);
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), max ? QStringLiteral("Pixel\tCounts\tMax hold") : QStringLiteral("Pixel\tCounts\tMin hold"));
        QCOMPARE(column(rows, 2), envelope(9, 11, max));
    }

    // Clear held traces is greyed while nothing is held.
    void clearEntry()
    {
        QAction *clear = action("clearHeld");
        QVERIFY(!clear->isEnabled());
        show(sequenceLine(0));
        key(Qt::Key_M);
        QVERIFY(!clear->isEnabled());  // running, but nothing held until the next line
        show(sequenceLine(1));
        QVERIFY(clear->isEnabled());
        key(Qt::Key_Delete);
        QVERIFY(!clear->isEnabled());
        key(Qt::Key_K);
        QVERIFY(clear->isEnabled());
        key(Qt::Key_K);
        key(Qt::Key_M);
        QVERIFY(!clear->isEnabled());
    }

    // While averaging, every column of the copy has one number of decimals:
    // the mean's, the held means' and the kept mean's alike.
    void copyDecimals()
    {
        action("averaging4")->trigger();
        show(sequenceLine(0));
        key(Qt::Key_M);
        key(Qt::Key_K);
        feed(1, 3);
        feed(3, 6);
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\tCounts\tMax hold\tKept"));
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const QStringList cells = rows[r].split(QLatin1Char('\t'));
            QCOMPARE(cells.size(), 4);
            for (qsizetype c = 1; c < cells.size(); ++c) {
                const qsizetype point = cells[c].indexOf(QLatin1Char('.'));
                QVERIFY2(point >= 0 && cells[c].size() - point - 1 == 2, qPrintable(rows[r]));
            }
        }
    }

    // Everything that drops the traces: the copy is today's text again, and
    // holds still asked for start anew with the next line.
    void clearing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("clear held traces") << "clear";
        QTest::newRow("camera closed") << "close";
        QTest::newRow("averaging changed") << "averaging";
        QTest::newRow("dark taken and subtracted") << "dark";
        QTest::newRow("holds and keep turned off") << "off";
    }
    void clearing()
    {
        QFETCH(QString, how);
        show(sequenceLine(0));
        key(Qt::Key_M);
        key(Qt::Key_N);
        key(Qt::Key_K);
        feed(1, 4);
        QCOMPARE(copied().value(0), QStringLiteral("Pixel\tCounts\tMax hold\tMin hold\tKept"));
        if (how == QLatin1String("clear")) {
            key(Qt::Key_Delete);
        } else if (how == QLatin1String("close")) {
            chart->ForgetCamera();
        } else if (how == QLatin1String("averaging")) {
            action("averaging4")->trigger();
        } else if (how == QLatin1String("dark")) {
            key(Qt::Key_D);
            key(Qt::Key_D, Qt::ShiftModifier);
        } else {
            key(Qt::Key_M);
            key(Qt::Key_N);
            key(Qt::Key_K);
        }
        const bool setting = how == QLatin1String("averaging") || how == QLatin1String("dark");
        if (setting) {
            // Dropped at the redraw that makes the line under the new setting.
            show(sequenceLine(3));
            QVERIFY(!action("keepTrace")->isChecked());
            QVERIFY(!copied().value(0).contains(QStringLiteral("Kept")));
            return;
        }
        QVERIFY(!action("keepTrace")->isChecked());
        QCOMPARE(copiedText(chart.get()), plainText(sequenceLine(3)));
        if (how == QLatin1String("off"))
            return;
        // The holds run on, from the next line.
        QVERIFY(action("maxHold")->isChecked());
        feed(10, 12);
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\tCounts\tMax hold\tMin hold"));
        QCOMPARE(column(rows, 2), envelope(10, 12, true));
        QCOMPARE(column(rows, 3), envelope(10, 12, false));
    }

    // After a change of averaging or dark, the holds begin with the lines
    // made under it and nothing before.
    void clearedBySettings_data()
    {
        QTest::addColumn<bool>("averaging");
        QTest::newRow("averaging") << true;
        QTest::newRow("dark") << false;
    }
    void clearedBySettings()
    {
        QFETCH(bool, averaging);
        show(Line(NUMBER_OF_PIXELS, 6000));
        key(Qt::Key_M);
        show(Line(NUMBER_OF_PIXELS, 9000));
        if (averaging) {
            action("averaging4")->trigger();
        } else {
            key(Qt::Key_D);
            key(Qt::Key_D, Qt::ShiftModifier);
        }
        show(Line(NUMBER_OF_PIXELS, 2000));
        show(Line(NUMBER_OF_PIXELS, 2000));
        const QStringList rows = copied();
        QCOMPARE(rows.value(0), QStringLiteral("Pixel\tCounts\tMax hold"));
        // The 9000 line is gone: the mean of it and a 2000 line at most, or
        // the 2000 lines less the 9000 dark.
        const double most = averaging ? 5500 : -7000;
        for (double held : column(rows, 2))
            QVERIFY2(held <= most + 1e-9, qPrintable(QString::number(held)));
    }

    // The entries and their keys: each key on one entry, none taken by
    // another, and Ctrl+Shift+C left for the image's copy.
    void entries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<bool>("checkable");
        QTest::newRow("find peaks") << "findPeaks" << QKeySequence(Qt::Key_P) << true;
        QTest::newRow("copy peaks") << "copyPeaks" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P) << false;
        QTest::newRow("max hold") << "maxHold" << QKeySequence(Qt::Key_M) << true;
        QTest::newRow("min hold") << "minHold" << QKeySequence(Qt::Key_N) << true;
        QTest::newRow("keep trace") << "keepTrace" << QKeySequence(Qt::Key_K) << true;
        QTest::newRow("clear held traces") << "clearHeld" << QKeySequence(Qt::Key_Delete) << false;
    }
    void entries()
    {
        QFETCH(QString, name);
        QFETCH(QKeySequence, key);
        QFETCH(bool, checkable);
        QAction *entry = chart->findChild<QAction *>(name);
        QVERIFY(entry);
        QCOMPARE(entry->shortcut(), key);
        QCOMPARE(entry->isCheckable(), checkable);
        int owners = 0;
        for (QAction *other : chart->findChildren<QAction *>()) {
            owners += other->shortcut() == key;
            QVERIFY(other->shortcut() != QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
        }
        QCOMPARE(owners, 1);
    }
};

QTEST_MAIN(tst_holds)
#include "tst_holds.moc"
