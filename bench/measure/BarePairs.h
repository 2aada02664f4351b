// The bare references: two std::threads handing a ready 4096-byte line over,
// with nothing of the program, the simulated driver or the program's spin
// scheme in them, and a bare QPainter drawing of a line at display rate.
#pragma once

#include "camera/CameraCodes.h"

#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace bench {

constexpr int kLinePixels = UnitCameraDefs::NUMBER_OF_PIXELS;
using Line = std::array<uint16_t, kLinePixels>;

struct PairResult {
    uint64_t lines = 0;
    double seconds = 0;
    bool inOrder = true;  // every line came once, in order
    double linesPerSecond() const { return seconds > 0 ? lines / seconds : 0; }
};

// The line's number in its first two pixels, so the consumer sees each once.
void stamp(Line &line, uint64_t n);
uint32_t numberOf(const Line &line);

// A paced producer's wait before line `n` of a run that began at `start`:
// a line comes due one period after the one before, whatever the consumer does.
class Pacer
{
public:
    explicit Pacer(double linesPerSecond) : FPeriod(1.0 / linesPerSecond) {}
    void operator()(std::chrono::steady_clock::time_point start, uint64_t n) const;

private:
    std::chrono::duration<double> FPeriod;
};

// The producer's side of a bare pair: numbered copies of `line`, each
// handed over by `hand` once `pace(start, n)` lets it, until `duration` has
// passed. Returns how many it handed; `seconds` is the time they took.
template <class Pace, class Hand>
uint64_t produceLines(const Line &line, std::chrono::milliseconds duration, Pace pace, Hand hand, double &seconds)
{
    using Clock = std::chrono::steady_clock;
    Line source = line;
    const auto start = Clock::now();
    const auto until = start + duration;
    uint64_t handed = 0;
    while (Clock::now() < until) {
        pace(start, handed);
        stamp(source, handed);
        hand(source);
        ++handed;
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return handed;
}

// As fast as they go for `duration`: the producer publishes the line and
// waits until the consumer has copied it out.
PairResult spinPair(const Line &line, std::chrono::milliseconds duration);  // both sides busy-wait
PairResult cvPair(const Line &line, std::chrono::milliseconds duration);    // a condition variable each way

// The newest line a paced pair has handed over, for drawing.
class NewestLine
{
public:
    void store(const Line &line);
    void load(Line &line) const;

private:
    mutable std::mutex FMutex;  //!< guards FLine; taken by the consumer per line and the painter per redraw
    Line FLine{};
};

// The condition-variable pair at a fixed rate: the producer hands `line`
// over when each one is due, the consumer copies it into `newest`.
PairResult pacedCvPair(const Line &line, double linesPerSecond, std::chrono::milliseconds duration,
                       NewestLine &newest);

// A plain widget that draws the newest line as one polyline when asked,
// as a chart at display rate needs to at the least.
class PolylinePlot : public QWidget
{
public:
    explicit PolylinePlot(const NewestLine &source) : FSource(source) {}
    void refresh();  // takes the newest line and schedules a paint

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const NewestLine &FSource;
    Line FLine{};
    std::vector<QPointF> FPoints;
};

}  // namespace bench
