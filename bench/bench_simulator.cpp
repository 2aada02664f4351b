// The simulated driver's fastest delivery: a bare reader thread that loops
// like the program's frame worker (ls_getpipe, and ls_waitforpipe when no
// line is ready) and does nothing with the lines. Prints one table: lines per
// second as the median of several runs, per scene and line period, and
// whether every line came in order (counter scene). A second table times the
// scene's own code: a rebuild of a moving scene's model (spectrum, edge),
// which its motion asks for every few lines at the fastest line rate, and a
// line's counts on each way of making them.
//
//   bench_simulator [seconds per run, default 1] [runs, default 5]
#include "camera/CameraCodes.h"
#include "kelvo32_direct.h"
#include "sim_control.h"
#include "sim_scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using namespace UnitCameraDefs;

constexpr uint8_t kFreeRunning = 2;

// The name is only printed; scene and minPeriodUs are what runOnce hands to the simulator. A
// period of 20 us, for example, caps delivery at 50,000 lines/s.
struct Case {
    const char *sceneName;
    int32_t scene;
    double minPeriodUs;
};

// inOrder stays true for a scene that carries no counter, so it means something only for
// SIM_SCENE_COUNTER; the table prints "-" for the others.
struct Run {
    double linesPerSecond = 0;
    uint64_t dropped = 0;
    bool inOrder = true;
};

// One measurement from reset to close. The scene and the period are set before the device opens,
// and a failed start ends the whole program, since a row without a running camera would mean
// nothing.
Run runOnce(const Case &c, double seconds)
{
    sim_reset(1);
    sim_set_scene(c.scene);
    sim_set_min_line_period_us(c.minPeriodUs);
    Run run;
    // The chain stops at the first call that fails, and the camera is set running last, once its
    // mode and zero exposure are in place.
    if (ls_opendevicebyindex(0) != SIM_OK || ls_setmode(kFreeRunning, DEVICE_ARG) != SIM_OK ||
        ls_setinttime(0, DEVICE_ARG) != SIM_OK || ls_setstate(STATE_RUNNING, DEVICE_ARG) != SIM_OK) {
        std::fprintf(stderr, "cannot start the simulated camera\n");
        std::exit(1);
    }
    std::atomic<uint64_t> lines{0};   //!< written by the reader
    std::atomic<bool> inOrder{true};  //!< written by the reader
    const bool counting = c.scene == SIM_SCENE_COUNTER;
    // The reader leaves its loop only when ls_waitforpipe reports the device gone, so the device
    // has to be closed before the thread is joined.
    std::thread reader([&] {
        std::vector<uint16_t> line(NUMBER_OF_PIXELS);
        uint64_t count = 0;
        uint32_t expected = 0;
        bool ordered = true;
        for (;;) {
            uint32_t bytes = 0;
            if (ls_getpipe(line.data(), PACKET_LENGTH, &bytes) == SIM_OK) {
                if (counting) {
                    // The first line must carry number 0. Once false, ordered stays false, though
                    // expected follows the stream: after 0, 1, 3 the check fails at 3 and 4 is
                    // expected next.
                    ordered = ordered && SIM_COUNTER_SEQUENCE(line.data()) == expected;
                    expected = SIM_COUNTER_SEQUENCE(line.data()) + 1;
                }
                // Only this thread writes the count and no other data is read on the strength of
                // it, so a relaxed store is enough.
                lines.store(++count, std::memory_order_relaxed);
                continue;
            }
            // Any other result, a timeout included, goes back to ls_getpipe.
            if (ls_waitforpipe(_1s) == SIM_ERR_DEVICE_GONE)
                break;
        }
        inOrder = ordered;
    });
    const auto start = Clock::now();
    // Lines the reader took before this point are subtracted, so start-up does not count towards
    // the rate.
    const uint64_t before = lines.load();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const uint64_t delivered = lines.load() - before;
    // The rate is divided by the time that really passed, because sleep_for may return late.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    sim_stats stats{};
    sim_get_stats(&stats);
    // Closing is what releases the reader; with join first, this thread would wait forever.
    ls_closedevice();
    reader.join();
    run.linesPerSecond = delivered / elapsed;
    run.dropped = stats.lines_dropped;
    run.inOrder = inOrder;
    return run;
}

// Microseconds per call of `work`, median of `runs` rounds of `calls` calls.
template <typename Work> double microsecondsPerCall(int runs, int calls, Work work)
{
    // Each round passes work the same indices, 0 to calls - 1, so the rounds are comparable.
    std::vector<double> rounds;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            work(i);
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
    std::sort(rounds.begin(), rounds.end());
    // With 5 rounds this is index 2, the middle one; with 4 it is also index 2, the upper of the
    // two middle values. An empty list would be read out of bounds, so runs must be at least 1.
    return rounds[rounds.size() / 2];
}

void sceneCosts(int runs)
{
    constexpr int kBuilds = 20000;
    constexpr int kLines = 200000;
    sim::Sensor sensor(1, 0);
    sim::LineModel model;
    const sim::AnalogSettings startUp;
    const double fastestLineS = SIM_DEFAULT_MIN_LINE_PERIOD_US * 1e-6;
    std::printf("\nThe scene's code, median of %d rounds (start-up settings)\n\n", runs);
    // The scenes that move rebuild their model once a step of their time.
    const struct {
        const char *name;
        sim::Scene scene;
    } moving[] = {{"spectrum", sim::Scene::Spectrum}, {"edge", sim::Scene::Edge}};
    for (const auto &m : moving) {
        const double build =
            microsecondsPerCall(runs, kBuilds, [&](int i) { sensor.build(model, m.scene, startUp, i); });
        const double stepS = sim::Sensor::driftStepNs(m.scene) * 1e-9;
        std::printf("%-44s %8.2f us\n", (std::string(m.name) + " model rebuild, once a step").c_str(), build);
        std::printf("%-44s %8.2f us (a step is %.0f ms: every %.1f lines)\n", "  the same per line at the fastest rate",
                    build * fastestLineS / stepS, stepS * 1e3, stepS / fastestLineS);
    }
    sensor.build(model, sim::Scene::Spectrum, startUp, 0);
    sim::NoiseTable noise;
    noise.fill(1);
    std::vector<uint16_t> line(NUMBER_OF_PIXELS);
    const struct {
        const char *name;
        sim::RenderPath path;
    } paths[] = {{"line counts, portable", sim::RenderPath::Portable}, {"line counts, AVX2", sim::RenderPath::Avx2}};
    for (const auto &p : paths) {
        if (!sim::hasRenderPath(p.path)) {
            std::printf("%-44s %11s\n", p.name, "-");
            continue;
        }
        const double render = microsecondsPerCall(runs, kLines, [&](int i) {
            sim::renderLine(model, noise.at(static_cast<uint32_t>(i) * 97), line.data(), p.path);
        });
        std::printf("%-44s %8.2f us\n", p.name, render);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    // atof and atoi turn text that is not a number into 0, so such arguments end here too.
    if (seconds <= 0 || runs < 1) {
        std::fprintf(stderr, "usage: %s [seconds per run] [runs]\n", argv[0]);
        return 2;
    }
    // Here 0 means failure, unlike the calls in runOnce, which are compared with SIM_OK. It is
    // done once for all runs, while each run opens and closes the device itself.
    if (ls_initialize(_32MB, PACKET_LENGTH, INIT_ARG3, INIT_ARG4, APPLICATION_ID) == 0) {
        std::fprintf(stderr, "ls_initialize failed\n");
        return 1;
    }

    const Case cases[] = {
        {"counter", SIM_SCENE_COUNTER, 0},   {"spectrum", SIM_SCENE_SPECTRUM, 0}, {"flat", SIM_SCENE_FLAT, 0},
        {"counter", SIM_SCENE_COUNTER, 20},  {"counter", SIM_SCENE_COUNTER, 50},  {"counter", SIM_SCENE_COUNTER, 77},
        {"counter", SIM_SCENE_COUNTER, 210},
    };

    std::printf("Simulated driver to a bare reader thread: %d runs of %.1f s each, %u hardware threads\n", runs,
                seconds, std::thread::hardware_concurrency());
    std::printf("(min line period 0 = a line whenever the reader asks; exposure 0 us)\n\n");
    std::printf("%-9s %14s %16s %14s %14s %10s %9s\n", "scene", "min period us", "lines/s median", "lines/s min",
                "lines/s max", "dropped", "in order");
    for (const Case &c : cases) {
        std::vector<Run> results;
        for (int i = 0; i < runs; ++i)
            results.push_back(runOnce(c, seconds));
        // Sorting by speed puts the slowest run first and the fastest last, which the min and max
        // columns rely on.
        std::sort(results.begin(), results.end(),
                  [](const Run &a, const Run &b) { return a.linesPerSecond < b.linesPerSecond; });
        uint64_t dropped = 0;
        bool inOrder = true;
        for (const Run &r : results) {
            // Drops are summed over all runs of the case, and a single run out of order turns the
            // row to NO.
            dropped += r.dropped;
            inOrder = inOrder && r.inOrder;
        }
        const double median = results[results.size() / 2].linesPerSecond;
        std::printf("%-9s %14.0f %16.0f %14.0f %14.0f %10llu %9s\n", c.sceneName, c.minPeriodUs, median,
                    results.front().linesPerSecond, results.back().linesPerSecond,
                    static_cast<unsigned long long>(dropped),
                    c.scene == SIM_SCENE_COUNTER ? (inOrder ? "yes" : "NO") : "-");
    }
    sceneCosts(runs);
    return 0;
}
