// The numbers under the views, without widgets: one pixel's column of
// counts taken from a history and followed as lines come, the thinning of
// a dense trace, and the image's screen columns zoomed in.
#include "main/data/image/ImageColumns.h"
#include "main/data/image/LineHistory.h"
#include "main/data/image/PixelColumn.h"

#include <QtTest>

#include <vector>

namespace {

constexpr int kLine = TLineHistory::LINE;

// Line k: pixel i counts k * 10 + i, so that each count tells its line.
void push(TLineHistory &history, int k)
{
    std::vector<uint16_t> line(kLine);
    for (int i = 0; i < kLine; ++i)
        line[static_cast<size_t>(i)] = static_cast<uint16_t>((k * 10 + i) % 65536);
    history.Push(line.data(), kLine, k);
}

}  // namespace

class tst_viewdata : public QObject
{
    Q_OBJECT

private slots:
    // Followed line by line or taken at once, the column holds the pixel's
    // count in every line held, newest first, also once the ring wrapped.
    void column_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pixel");
        QTest::newRow("empty") << 8 << 0 << 3;
        QTest::newRow("one line") << 8 << 1 << 0;
        QTest::newRow("full") << 8 << 8 << 2047;
        QTest::newRow("wrapped round") << 8 << 21 << 5;
    }

    void column()
    {
        QFETCH(int, capacity);
        QFETCH(int, lines);
        QFETCH(int, pixel);
        TLineHistory history(capacity);
        TPixelColumn followed;
        TakeColumn(history, pixel, followed);
        for (int k = 0; k < lines; ++k) {
            push(history, k);
            FollowColumn(history, pixel, followed);
        }
        TPixelColumn taken;
        TakeColumn(history, pixel, taken);
        QCOMPARE(followed.total, history.Total());
        for (int ago = 0; ago < history.Count(); ++ago) {
            const auto expected = uint16_t(((lines - 1 - ago) * 10 + pixel) % 65536);
            QCOMPARE(followed.Ago(ago), expected);
            QCOMPARE(taken.Ago(ago), expected);
        }
    }

    // More than one line since (a burst the view missed) or a history made
    // anew: the column is taken anew rather than one count added.
    void columnCatchesUp()
    {
        TLineHistory history(8);
        TPixelColumn column;
        push(history, 0);
        FollowColumn(history, 7, column);
        push(history, 1);
        push(history, 2);
        FollowColumn(history, 7, column);
        QCOMPARE(column.Ago(0), uint16_t(27));
        QCOMPARE(column.Ago(2), uint16_t(7));
        history.Reset(4);
        push(history, 9);
        FollowColumn(history, 7, column);
        QCOMPARE(column.counts.size(), size_t(4));
        QCOMPARE(column.Ago(0), uint16_t(97));
    }

    // Points on one screen column become its largest and its least value,
    // in that order; a column with one point keeps it (twice).
    void thinning_data()
    {
        using Points = QList<QPointF>;
        QTest::addColumn<Points>("points");
        QTest::addColumn<Points>("thinned");
        QTest::newRow("none") << Points{} << Points{};
        QTest::newRow("one a column") << Points{{10.2, 5}, {11.7, 3}}
                                      << Points{{10, 5}, {10, 5}, {11, 3}, {11, 3}};
        QTest::newRow("several on a column") << Points{{10.1, 5}, {10.5, 9}, {10.9, 1}, {12.0, 4}}
                                             << Points{{10, 9}, {10, 1}, {12, 4}, {12, 4}};
        QTest::newRow("right to left") << Points{{20.9, 2}, {20.1, 8}, {19.5, 6}}
                                       << Points{{20, 8}, {20, 2}, {19, 6}, {19, 6}};
    }

    void thinning()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<QPointF>, thinned);
        QCOMPARE(QList<QPointF>(ThinToColumns(QPolygonF(points))), thinned);
    }

    // Zoomed in, a column between two pixels shows the nearer one, and the
    // pixel it names is the one it shows.
    void columnsZoomedIn_data()
    {
        QTest::addColumn<double>("xMin");
        QTest::addColumn<double>("xMax");
        QTest::addColumn<int>("width");
        QTest::newRow("4 columns a pixel") << 100.0 << 150.0 << 200;
        QTest::newRow("3 columns a pixel, off a pixel's middle") << 100.3 << 120.3 << 60;
        QTest::newRow("2.5 columns a pixel") << 0.0 << 40.0 << 100;
        QTest::newRow("at the last pixel") << 2037.0 << 2047.0 << 70;
    }

    void columnsZoomedIn()
    {
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        QFETCH(int, width);
        const TPixelMapping axis{xMin, xMax, 30, width};
        TImageColumns columns;
        columns.Set(axis);
        std::vector<uint16_t> row(kLine);
        std::vector<QRgb> lut(65536);
        for (int i = 0; i < kLine; ++i)
            row[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
        for (int v = 0; v < 65536; ++v)
            lut[static_cast<size_t>(v)] = QRgb(v);
        for (const TCombine rule : {TCombine::Brightest, TCombine::Mean}) {
            std::vector<QRgb> out(static_cast<size_t>(columns.Columns()));
            columns.Render(row.data(), rule, lut.data(), out.data());
            for (int c = 0; c < columns.Columns(); ++c) {
                const int nearest = static_cast<int>(std::lround(axis.Pixel(axis.left + c)));
                QCOMPARE(columns.PixelAt(c), nearest);
                QCOMPARE(int(out[static_cast<size_t>(c)]), nearest);
            }
        }
    }
};

QTEST_APPLESS_MAIN(tst_viewdata)
#include "tst_viewdata.moc"
