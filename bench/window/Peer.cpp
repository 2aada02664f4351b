/*
 * Measures two reference rates on the simulated camera, in lines per second: a chart repainted for
 * every line, and a bare read loop that discards the lines. Both start the camera through
 * openStreaming, count lines for a stretch of time and divide by the time that really passed.
 * Either returns 0 when the camera can't be started.
 */
#include "Peer.h"

#include "camera/UnitCameraDefs.h"
#include "main/chart/LineChart.h"
#include "main/WorkerThread.h"
#include "sim_control.h"
#include "Summary.h"
#include "WindowRun.h"

#include <atomic>
#include <cstdio>
#include <vector>

using namespace UnitCameraDefs;

namespace bench {

namespace {

class PerLineRedrawReader : public TWorkerThread
{
public:
    explicit PerLineRedrawReader(TLineChart *chart) : FChart(chart), FBuffer(NUMBER_OF_PIXELS) {}
    // Ends the worker before FBuffer is destroyed, since Execute still writes to it.
    ~PerLineRedrawReader() override { StopAndWait(); }

    uint64_t FLines = 0;  // UI thread only

protected:
    void Execute() override
    {
        while (!Terminated()) {
            // Reading comes first; the wait of up to a second follows only a failed read, and a
            // time-out leads back to the Terminated check.
            if (ls_getpipe(FBuffer.data(), PACKET_LENGTH, &FBytes) == RET_OK)
                Synchronize(&PerLineRedrawReader::Draw);
            else if (ls_waitforpipe(_1s) == WAIT_DEVICE_GONE)
                break;
        }
    }

private:
    // Reads FBuffer without a lock, which relies on the worker not fetching the next line until
    // this returns.
    void Draw()
    {
        // Bytes to 16-bit counts: a full packet of 4096 is 2048 pixels.
        FChart->SetCounts(FBuffer.data(), static_cast<int>(std::min<uint32_t>(FBytes / 2, NUMBER_OF_PIXELS)));
        // repaint() paints at once; update() could merge several lines into one paint.
        FChart->repaint();
        ++FLines;
    }

    TLineChart *FChart;
    std::vector<uint16_t> FBuffer;  // same hand-over rule as the program's frame buffer
    uint32_t FBytes = 0;
};

// Opens the camera straight through the driver, streaming as fast as it is read.
bool openStreaming(int32_t scene)
{
    sim_set_scene(scene);
    sim_set_min_line_period_us(0);
    if (ls_opendevicebyindex(0) != RET_OK || ls_setmode(modeByteFromIndex(MODE_FREE_RUNNING), DEVICE_ARG) != RET_OK ||
        ls_setinttime(0, DEVICE_ARG) != RET_OK || ls_setstate(STATE_RUNNING, DEVICE_ARG) != RET_OK) {
        std::fprintf(stderr, "could not open the camera for streaming\n");
        return false;
    }
    return true;
}

}  // namespace

double perLineRedrawPeer(const QSize &chartSize, std::chrono::milliseconds duration)
{
    TLineChart chart;
    chart.ResetPoints(NUMBER_OF_PIXELS);
    chart.resize(chartSize);
    chart.show();
    runEventsFor(std::chrono::milliseconds(100));
    if (!openStreaming(SIM_SCENE_SPECTRUM))
        return 0;
    PerLineRedrawReader reader(&chart);
    const auto t0 = Clock::now();
    reader.Start();
    runEventsFor(duration);
    // Taken before the shutdown, so that lines drawn during it don't count.
    const uint64_t lines = reader.FLines;
    const double took = seconds(Clock::now() - t0);
    reader.Terminate();
    ls_closedevice();
    reader.WaitFor();
    return lines / took;
}

double driverAlone(std::chrono::milliseconds duration)
{
    if (!openStreaming(SIM_SCENE_COUNTER))
        return 0;
    std::vector<uint16_t> line(NUMBER_OF_PIXELS);
    uint32_t bytes = 0;
    uint64_t lines = 0;
    const auto t0 = Clock::now();
    const auto until = t0 + duration;
    while (Clock::now() < until) {
        if (ls_getpipe(line.data(), PACKET_LENGTH, &bytes) == RET_OK)
            ++lines;
    }
    const double took = seconds(Clock::now() - t0);
    ls_closedevice();
    return lines / took;
}

}  // namespace bench
