/*
 * Hands numbered lines from a producer on the calling thread to a consumer thread, counting what
 * arrives and checking its sequence. One pair signals through two spinning atomics, the others
 * through a mutex and two condition variables; either way the producer goes on only after the line
 * was copied out, so nothing queues. Totals are read after the consumer is joined. The paced pair
 * also leaves its latest line in a locked store, from which the plot widget takes its own copy to
 * draw.
 */
#include "BarePairs.h"

#include "ProcStat.h"
#include "Summary.h"

#include <QPainter>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define BENCH_PAUSE() _mm_pause()
#else
#define BENCH_PAUSE() std::this_thread::yield()
#endif

namespace bench {

// Low half first: 65538 (0x10002) gives pixels 2 and 1. Numbers wrap after 32 bits, so the checks
// compare against a count cut to uint32_t.
void stamp(Line &line, uint64_t n)
{
    line[0] = static_cast<uint16_t>(n & 0xFFFF);
    line[1] = static_cast<uint16_t>((n >> 16) & 0xFFFF);
}

// The cast before the shift matters: a bare uint16_t would promote to int and could shift into its
// sign bit.
uint32_t numberOf(const Line &line) { return static_cast<uint32_t>(line[0]) | static_cast<uint32_t>(line[1]) << 16; }

void Pacer::operator()(Clock::time_point start, uint64_t n) const
{
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(FPeriod * (n + 1)));
}

namespace {

class CvHandOver
{
public:
    // Producer: hands `line` over and returns once it was copied out.
    void hand(const Line &line)
    {
        std::unique_lock lock(FMutex);
        FShared = &line;
        FPending = true;
        FReady.notify_one();
        // Blocking here keeps the pointer valid: the caller may restamp its line only after the
        // copy.
        FDone.wait(lock, [this] { return !FPending; });
    }
    // Consumer: false once stopped.
    bool take(Line &out)
    {
        std::unique_lock lock(FMutex);
        FReady.wait(lock, [this] { return FPending || FStop; });
        // A pending line wins over a stop, so it is still delivered.
        if (!FPending)
            return false;
        std::memcpy(out.data(), FShared->data(), sizeof out);
        FPending = false;
        FDone.notify_one();
        return true;
    }
    void stop()
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        FReady.notify_one();
    }

private:
    std::mutex FMutex;  //!< guards the three fields below
    std::condition_variable FReady, FDone;
    const Line *FShared = nullptr;  // the producer's line, valid while FPending
    bool FPending = false;
    bool FStop = false;
};

// Producer and consumer of a CvHandOver; `pace` runs before each line.
template <class Pace>
PairResult runCvPair(const Line &line, std::chrono::milliseconds duration, NewestLine *newest, Pace pace)
{
    CvHandOver handOver;
    PairResult r;
    uint64_t consumed = 0;
    bool inOrder = true;
    std::thread consumer([&] {
        nameThisThread("bare-consumer");
        Line copy;
        while (handOver.take(copy)) {
            inOrder = inOrder && numberOf(copy) == static_cast<uint32_t>(consumed);
            ++consumed;
            // Comes after take() has released the producer, so this second copy is not part of the
            // hand-over wait.
            if (newest)
                newest->store(copy);
        }
    });
    const uint64_t handed =
        produceLines(line, duration, pace, [&](const Line &source) { handOver.hand(source); }, r.seconds);
    handOver.stop();
    consumer.join();
    r.lines = consumed;
    r.inOrder = inOrder && consumed == handed;
    return r;
}

}  // namespace

PairResult spinPair(const Line &line, std::chrono::milliseconds duration)
{
    Line shared = line;
    // Zero means none yet, so lines are numbered from 1 here.
    std::atomic<uint64_t> published{0};  //!< lines the producer has made ready; its writes to `shared` come before
    std::atomic<uint64_t> copied{0};     //!< lines the consumer has copied out
    std::atomic<bool> stop{false};       //!< set by the producer at the end
    bool inOrder = true;
    std::thread consumer([&] {
        nameThisThread("bare-consumer");
        Line copy;
        for (uint64_t n = 1;; ++n) {
            while (published.load(std::memory_order_acquire) != n) {
                // Relaxed is enough: the flag guards no data, and it is set only once the last
                // line has been copied.
                if (stop.load(std::memory_order_relaxed))
                    return;
                BENCH_PAUSE();
            }
            std::memcpy(copy.data(), shared.data(), sizeof copy);
            inOrder = inOrder && numberOf(copy) == static_cast<uint32_t>(n);
            // Release pairs with the producer's acquire, so the next stamp cannot overlap this
            // copy of the shared line.
            copied.store(n, std::memory_order_release);
        }
    });
    PairResult r;
    const auto start = Clock::now();
    const auto until = start + duration;
    uint64_t n = 0;
    while (Clock::now() < until) {
        ++n;
        stamp(shared, n);
        published.store(n, std::memory_order_release);
        while (copied.load(std::memory_order_acquire) != n)
            BENCH_PAUSE();
    }
    r.seconds = seconds(Clock::now() - start);
    stop.store(true);
    consumer.join();
    r.lines = copied.load();
    r.inOrder = inOrder && r.lines == n;
    return r;
}

PairResult cvPair(const Line &line, std::chrono::milliseconds duration)
{
    return runCvPair(line, duration, nullptr, [](Clock::time_point, uint64_t) {});
}

PairResult pacedCvPair(const Line &line, double linesPerSecond, std::chrono::milliseconds duration, NewestLine &newest)
{
    return runCvPair(line, duration, &newest, Pacer(linesPerSecond));
}

void NewestLine::store(const Line &line)
{
    // Whole lines are copied under the lock, so a reader never gets half of one; a line not loaded
    // in time is overwritten.
    std::lock_guard lock(FMutex);
    FLine = line;
}

void NewestLine::load(Line &line) const
{
    std::lock_guard lock(FMutex);
    line = FLine;
}

void PolylinePlot::refresh()
{
    FSource.load(FLine);
    update();
}

void PolylinePlot::paintEvent(QPaintEvent *)
{
    // The first and last pixels land on the widget's edges; counts grow upwards, so at height 101
    // a zero lies at y = 100 and MAX_COUNT at y = 0.
    const double sx = (width() - 1) / double(kLinePixels - 1);
    const double sy = (height() - 1) / double(UnitCameraDefs::MAX_COUNT);
    FPoints.resize(kLinePixels);
    for (int i = 0; i < kLinePixels; ++i)
        FPoints[i] = QPointF(i * sx, (height() - 1) - FLine[i] * sy);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0x1f, 0x4e, 0xb4));
    painter.drawPolyline(FPoints.data(), kLinePixels);
}

}  // namespace bench
