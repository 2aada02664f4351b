// The line chart: one line of NUMBER_OF_PIXELS points over fixed axes,
// drawn with a plain QPainter polyline over a cached picture of the axes.
// Its tools: the value under the pointer, the data and display rates, marks
// on saturated pixels, Ctrl+C to copy the line as text, rubber-band and
// wheel zoom, pan, and a reset to the fixed ranges.
// A frame only copies its counts; they become the Y values of the series'
// persistent points when those are next looked at, and a UI-thread timer
// repaints at most at display rate, so the cost of a frame depends neither
// on the cost of a redraw nor on the line rate. Everything here runs on the
// UI thread.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QRubberBand;

// One axis: its title and the range on show. Read-only outside the chart.
class TChartAxis
{
public:
    const QString &titleText() const { return FTitle; }
    const QFont &titleFont() const { return FTitleFont; }
    double min() const { return FMin; }
    double max() const { return FMax; }
    // Tick marks sit on multiples of this: the largest power of two up to
    // the axis' own step that still gives a few ticks at the range on show.
    double tickInterval() const;

private:
    friend class TLineChart;
    TChartAxis(const QString &title, double fullMax, double maxTick);

    QString FTitle;
    QFont FTitleFont;
    double FFullMax;  // the fixed range is 0..FFullMax
    double FMaxTick;
    double FMin = 0;
    double FMax;
};

// The chart's one line: X = 0..count-1 ascending, Y the newest counts,
// written in place. A plain line: no point markers, no value marks.
class TLineSeries
{
public:
    const QList<QPointF> &points() const
    {
        Sync();
        return FPoints;
    }
    int count() const { return static_cast<int>(FPoints.size()); }
    QPointF at(int i) const
    {
        Sync();
        return FPoints.at(i);
    }
    bool pointsVisible() const { return false; }
    bool pointLabelsVisible() const { return false; }

private:
    friend class TLineChart;
    void Reset(int count);
    void Write(const uint16_t *counts, int n);
    void Take(std::vector<uint16_t> &line);
    void Sync() const;

    // The newest counts, one per point. At tens of thousands of frames a
    // second, copying 4 KiB costs a fraction of writing 2048 doubles, and
    // only lines that are looked at need their doubles.
    std::vector<uint16_t> FCounts;
    mutable int FStalePoints = 0;    // leading points whose Y lags FCounts
    mutable QList<QPointF> FPoints;  // brought up to FCounts by Sync
};

class TLineChart : public QWidget
{
    Q_OBJECT

public:
    explicit TLineChart(QWidget *parent = nullptr);
    ~TLineChart() override;

    // Empties the series, gives it `count` points at X = 0..count-1, Y = 0,
    // and shows the full ranges.
    void ResetPoints(int count);
    // Writes counts[0..n-1] as the Y values of points 0..n-1 (n is cut to
    // the point count); the other points keep theirs. Asks for a redraw even
    // when n is 0.
    void SetCounts(const uint16_t *counts, int n);
    // The same, but a whole line (one count per point) is taken from `line`
    // rather than copied: `line` gets the chart's line before, at the same
    // length. A frame that crosses cores at every line costs more than
    // the rest of its hand-over.
    void TakeCounts(std::vector<uint16_t> &line, int n);

    TLineSeries *Series() { return &FSeries; }
    const TLineSeries *Series() const { return &FSeries; }
    const TChartAxis &AxisX() const { return FAxisX; }
    const TChartAxis &AxisY() const { return FAxisY; }
    // The counts of the line on screen (those of the last redraw); empty
    // before the first one.
    const std::vector<uint16_t> &DrawnCounts() const { return FDrawn; }
    // Where the line is drawn, in widget coordinates.
    QRect PlotArea() const { return FPlot; }
    bool IsZoomed() const;

    // The pixel and count of the point the pointer is at, as on screen;
    // pixel -1 while the pointer is off the plot.
    struct TReadOut {
        int pixel = -1;
        int count = 0;
    };
    TReadOut ReadOut() const { return FReadOut; }
    // The corner's text as on screen: rates while lines come, then the
    // count of saturated pixels when there are any; empty when neither.
    QString CornerText() const;
    // Pixels of the line on screen at the top count.
    int SaturatedPixels() const { return FSaturated; }
    // The line on screen as text: a header row, then "pixel<TAB>count" rows.
    QString LineAsText() const;

    static constexpr uint16_t SATURATED_COUNT = 65535;
    // The rates go this long after the last line.
    static constexpr int RATES_HOLD_MS = 1000;

    // Redraw cap: the minimum time between two redraws; 17 ms keeps the
    // rate under a 60 Hz display's.
    static constexpr int REDRAW_INTERVAL_MS = 17;

signals:
    // Emitted by SetCounts and TakeCounts with every frame after it was
    // written, for tools that need every frame rather than only the ones
    // drawn. `counts` is valid only during the call: connect directly.
    void lineReceived(const uint16_t *counts, int n);
    // Emitted after each paint that drew data newer than the paint before.
    void redrawn();

public slots:
    void ZoomReset();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void Received(const uint16_t *counts, int n);  // after a line was written
    void Flush();
    void RatesOff();
    void PaintTools(QPainter &p);
    void PaintCorner(const QString &text);
    QPixmap NewPicture(const QSize &size, const QColor &fill) const;
    void PaintReadOutText(QPainter &p, const QPoint &marker);
    void PaintSaturation(QPainter &p, double x0, double sx, double y);
    void FindReadOut();
    QString SaturationText() const;
    struct TMapping {
        double x0, sx, y0, sy;
    };
    TMapping Mapping() const;
    void Layout();
    void PaintAxes();
    void BuildLine();
    void ShowRange(double xMin, double xMax, double yMin, double yMax);
    QPointF ToValue(const QPointF &pos) const;

    TLineSeries FSeries;
    TChartAxis FAxisX;
    TChartAxis FAxisY;

    std::vector<uint16_t> FDrawn;   // the counts of the last redraw
    quint64 FReceived = 0;          // lines written by SetCounts
    quint64 FDrawnLine = 0;         // FReceived at the last redraw
    QPolygonF FLine;                // reused: no allocation per redraw
    bool FChanged = false;          // a line came since the last Flush
    QTimer FRedrawTimer;
    QElapsedTimer FSinceFlush;

    QRect FPlot;
    QPixmap FAxes;  // background, grid, ticks and titles; rebuilt on resize and zoom
    bool FAxesStale = true;

    QRubberBand *FBand = nullptr;
    QPoint FBandOrigin;
    bool FBanding = false;

    // Pan: the pointer and the range where the drag began.
    bool FPanning = false;
    QPoint FPanOrigin;
    double FPanX = 0, FPanY = 0;

    bool FHover = false;  // the pointer is over the plot
    QPoint FPointer;
    TReadOut FReadOut;
    int FSaturated = 0;

    // Rates over windows of about half a second while lines come.
    bool FLinesCome = false;
    bool FRatesKnown = false;
    QElapsedTimer FRateClock;
    quint64 FRateLines = 0;    // FReceived when the window began
    quint64 FRateRedraws = 0;  // FRedraws when the window began
    quint64 FRedraws = 0;      // paints of new data
    double FLineRate = 0, FRedrawRate = 0;
    QTimer FRatesHold;
    QString FRatesText;  // rebuilt only when the rates change
    QString FCornerRates;       // the rates FCorner shows
    int FCornerSaturated = -1;  // the saturated pixels FCorner counts; -1: to be drawn
    QPixmap FCorner;
    QPixmap FMarker;
    // The read-out's words and digits, each drawn once: its text changes
    // with every line, and laying text out costs more than the rest of a redraw.
    struct TTextPicture {
        QPixmap picture;
        int advance = 0;
    };
    TTextPicture NewText(const QString &text) const;
    std::array<TTextPicture, 2> FReadOutWords;  // null until first needed
    std::array<TTextPicture, 10> FDigits;
};
