// Shared by the tests: binding the fake or the simulated driver, reading
// the main window's status line, picking from a list as a
// user does, running the event loop, and test lines.
#pragma once

#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/UnitMain.h"
#include "tests/support/MainForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QStatusBar>
#include <QString>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// A hang fails its test within seconds, naming what did not happen, rather
// than sit until a watchdog or ctest ends the program: far above any sound
// wait, sanitizers and a busy machine included.
inline constexpr std::chrono::seconds kHangLimit{10};

// How much wider than its form the main window opens, its image row fitted
// to the text of the form's font: nothing with Liberation Sans; on Windows,
// Wine's Tahoma leaves the row's first two lists a pixel short each in the
// Windows style.
#ifdef Q_OS_WIN
inline constexpr int kRowGrowth = 2;
#else
inline constexpr int kRowGrowth = 0;
#endif
// The main window's size at start-up: the form's, and the row's growth.
inline constexpr int kStartWidth = 659 + kRowGrowth;

inline bool bindFakeDriver() { return UnitCameraDefs::loadDriverFile(QStringLiteral(LINECAM_FAKE_DRIVER)); }
inline bool bindSimulatedDriver() { return UnitCameraDefs::loadDriverFile(QStringLiteral(LINECAM_SIM_DRIVER)); }

inline QString statusText(const QStatusBar *bar)
{
    const auto *panel = bar->findChild<QLabel *>(QStringLiteral("Panel0"));
    return panel ? panel->text() : QStringLiteral("<no panel>");
}

// A pick in the open list with the mouse. The list is opened from the
// keyboard: one opened by a click ignores a release that follows too soon.
// The list's window must be shown.
inline void pickFromList(QComboBox *list, int index)
{
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F4);
    QAbstractItemView *view = list->view();
    QTRY_VERIFY(view->isVisible());
    // An item may be wider than the list's visible part.
    const QRect item = view->visualRect(view->model()->index(index, 0)).intersected(view->viewport()->rect());
    QVERIFY(!item.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(list->currentIndex(), index);
}

// A double click with the left button. QTest (Qt 6.4) leaves the button
// down after mouseDClick on a widget, so that the moves of a later test
// would drag; the release ends that.
inline void doubleClick(QWidget *w, const QPoint &pos)
{
    QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

// The next widget that Tab stops at after `w`.
inline QWidget *nextTabStop(QWidget *w)
{
    QWidget *n = w->nextInFocusChain();
    while (n != w && !(n->focusPolicy() & Qt::TabFocus))
        n = n->nextInFocusChain();
    return n;
}

// An entry of the chart's menu, by its object name.
inline QAction *chartEntry(const QWidget *chart, const char *name)
{
    return chart->findChild<QAction *>(QLatin1String(name));
}

// The line on screen as counts, while it is the raw line (no mean, no dark).
inline std::vector<uint16_t> drawnCounts(const TLineChart &chart)
{
    const std::vector<double> &drawn = chart.DrawnLine();
    return std::vector<uint16_t>(drawn.begin(), drawn.end());
}

// The line chart of a chart test: the main window's at its default size,
// a line of zeros, shown and exposed.
[[nodiscard]] inline bool openChart(std::unique_ptr<TLineChart> &chart)
{
    chart = std::make_unique<TLineChart>();
    chart->resize(506, 370);
    chart->ResetPoints(UnitCameraDefs::NUMBER_OF_PIXELS);
    chart->show();
    return QTest::qWaitForWindowExposed(chart.get());
}

// `line` handed to the chart and drawn.
[[nodiscard]] inline bool drawLine(TLineChart &chart, const std::vector<uint16_t> &line)
{
    QSignalSpy drawn(&chart, &TLineChart::redrawn);
    chart.SetCounts(line.data(), static_cast<int>(line.size()));
    return QTest::qWaitFor([&drawn] { return drawn.count() > 0; });
}

// The text that `key` (Ctrl+C unless said) on `view` puts on the clipboard,
// which is emptied first.
inline QString copiedText(QWidget *view, QKeyCombination key = Qt::CTRL | Qt::Key_C)
{
    QGuiApplication::clipboard()->clear();
    view->setFocus();
    QTest::keyClick(view, key.key(), key.keyboardModifiers());
    return QGuiApplication::clipboard()->text();
}

// `count` pixels counting up from `base`.
inline std::vector<uint16_t> ramp(int base, int count = UnitCameraDefs::NUMBER_OF_PIXELS)
{
    std::vector<uint16_t> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint16_t>(base + i);
    return v;
}

// Swallows the pointer's events to the object it filters, as an open menu
// holds the pointer on an X display.
class TPointerHeld : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseMove:
        case QEvent::HoverMove:
            return true;
        default:
            return false;
        }
    }
};

// `view` shows its keyboard focus as a frame: taking the focus changes its
// picture along all four edges, and nothing within `inside`.
inline bool focusFrameShown(QWidget *view, const QRect &inside)
{
    view->activateWindow();
    if (!QTest::qWaitForWindowActive(view))
        return false;
    view->clearFocus();
    if (!QTest::qWaitFor([view] { return !view->hasFocus(); }))
        return false;
    const QImage without = view->grab().toImage();
    view->setFocus(Qt::MouseFocusReason);
    if (!QTest::qWaitFor([view] { return view->hasFocus(); }))
        return false;
    const QImage with = view->grab().toImage();
    QRect changed;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    const QRect all = with.rect();
    return !changed.isEmpty() && changed.left() <= 4 && changed.top() <= 4 && changed.right() >= all.right() - 4 &&
           changed.bottom() >= all.bottom() - 4 && with.copy(inside) == without.copy(inside);
}

// The lines the window hands its views: the newest one, as many counts as
// it held, and how many came.
class TLinesSeen
{
public:
    explicit TLinesSeen(TfmMain *window)
    {
        QObject::connect(
            window, &TfmMain::lineTaken, &FContext,
            [this](const uint16_t *counts, int n) {
                FNewest.assign(counts, counts + n);
                ++FCount;
            },
            Qt::DirectConnection);
    }
    const std::vector<uint16_t> &Newest() const { return FNewest; }
    // The newest line's count at `pixel`; -1 when it held no such pixel.
    int At(int pixel) const { return pixel < static_cast<int>(FNewest.size()) ? FNewest[pixel] : -1; }
    int Count() const { return FCount; }

private:
    QObject FContext;  // ends the connection with this
    std::vector<uint16_t> FNewest;
    int FCount = 0;
};

// Runs the event loop until pred() holds, like the program's own loop does
// (QTRY_* sleeps between rounds, which throttles a streaming worker).
template <class Pred>
bool runEventsUntil(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(1);
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop until pred() holds, giving up only when progress()
// has not changed for stallMs: a busy machine takes as long as it needs,
// and a hang still ends.
template <class Pred, class Progress>
bool runEventsWhileProgressing(Pred pred, Progress progress, int stallMs = 10000)
{
    QElapsedTimer sinceChange;
    sinceChange.start();
    auto last = progress();
    QTimer tick;
    tick.start(1);
    while (!pred()) {
        if (const auto now = progress(); now != last) {
            last = now;
            sinceChange.restart();
        } else if (sinceChange.elapsed() > stallMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
