#include "LineChart.h"

#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>

#include <algorithm>
#include <cstring>

// The chart is handed to the base at construction: setChart() on a default
// view would release the view's own first chart to nobody.
TLineChart::TLineChart(QWidget *parent)
    : QChartView(new QChart, parent), FSeries(new QLineSeries), FAxisX(new QValueAxis), FAxisY(new QValueAxis)
{
    QChart *chart = this->chart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setTitle(QString());
    chart->addSeries(FSeries);
    chart->addAxis(FAxisX, Qt::AlignBottom);
    chart->addAxis(FAxisY, Qt::AlignLeft);
    FSeries->attachAxis(FAxisX);
    FSeries->attachAxis(FAxisY);
    FSeries->setPointsVisible(false);
    FSeries->setPointLabelsVisible(false);
    // A thin pen paints markedly faster than the theme's default.
    QPen pen(QColor(0x1f, 0x4e, 0xb4));
    pen.setWidth(1);
    FSeries->setPen(pen);

    for (QValueAxis *axis : {FAxisX, FAxisY})
        axis->setLabelFormat(QStringLiteral("%d"));
    chart->setMargins(QMargins(4, 4, 8, 4));
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::RectangleRubberBand);

    FRedrawTimer.setSingleShot(true);
    FRedrawTimer.setTimerType(Qt::PreciseTimer);
    connect(&FRedrawTimer, &QTimer::timeout, this, &TLineChart::Flush);
    FSinceFlush.start();
}

void TLineChart::ResetPoints(int count)
{
    FSeries->clear();
    FCounts.assign(count, 0);
    FStalePoints = 0;
    FPoints.clear();
    FPoints.reserve(count);
    for (int i = 0; i < count; ++i)
        FPoints.append(QPointF(i, 0));
    FSeries->replace(FPoints);
    FChanged = false;
}

void TLineChart::SetCounts(const uint16_t *counts, int n)
{
    n = std::clamp(n, 0, static_cast<int>(FCounts.size()));
    if (n > 0) {
        std::memcpy(FCounts.data(), counts, static_cast<size_t>(n) * sizeof(uint16_t));
        FStalePoints = std::max(FStalePoints, n);
    }
    if (FFrameObserver)
        FFrameObserver(counts, n);
    FChanged = true;
    if (!FRedrawTimer.isActive()) {
        const qint64 wait = REDRAW_INTERVAL_MS - FSinceFlush.elapsed();
        FRedrawTimer.start(static_cast<int>(std::clamp<qint64>(wait, 0, REDRAW_INTERVAL_MS)));
    }
}

void TLineChart::SyncPoints() const
{
    if (FStalePoints == 0)
        return;
    QPointF *points = FPoints.data();  // detaches from the series' copy once per redraw, not per point
    const uint16_t *counts = FCounts.data();
    for (int i = 0; i < FStalePoints; ++i)
        points[i].setY(counts[i]);
    FStalePoints = 0;
}

void TLineChart::Flush()
{
    if (!FChanged)
        return;
    FChanged = false;
    FSinceFlush.restart();
    ++FRedraws;
    SyncPoints();
    FSeries->replace(FPoints);
}

void TLineChart::ZoomReset()
{
    if (chart()->isZoomed())
        chart()->zoomReset();
}

void TLineChart::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt's right click zooms out by two steps of the rubber band; here it
    // goes straight back to the full range.
    if (event->button() == Qt::RightButton) {
        ZoomReset();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void TLineChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        ZoomReset();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}
