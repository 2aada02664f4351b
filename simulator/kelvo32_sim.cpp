// The exported entry points: the driver's own operations (types from the
// shared ABI header, checked at compile time) and the sim_ control interface.
// The arguments 32, 1 (initialisation) and 10 (device calls) carry nothing here.
#include "kelvo32_abi.h"
#include "sim_control.h"
#include "sim_library.h"

#include <type_traits>

namespace {

using sim::Op;

// The entry points share one Library object, which the first call creates.
sim::Library &lib() { return sim::Library::instance(); }

// Every entry point's result passes here on its way out, for sim_last_result.
template <typename R> R noted(Op op, R result)
{
    // A pointer cannot be cast to int64_t with static_cast, hence the two branches. Only null or
    // not null is recorded, so an empty text counts as 1.
    if constexpr (std::is_pointer_v<R>)
        lib().noteResult(op, result ? 1 : 0);
    else
        lib().noteResult(op, static_cast<int64_t>(result));
    return result;
}

}  // namespace

// Success is 1 and refusal 0 here, the reverse of the result codes that most other operations
// return.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_initialize(uint32_t bufferBytes, uint32_t packetLength,
                                                          uint32_t /*arg3*/, int32_t /*arg4*/, const char *appId)
{
    return noted(Op::ls_initialize, lib().initialize(bufferBytes, packetLength, appId));
}

// Takes a fresh list of the plugged devices. The indexes given to the name, serial number and open
// calls are positions in the latest list.
extern "C" KELVO_EXPORT int32_t KELVO_CALL ls_enumdevices(void)
{
    return noted(Op::ls_enumdevices, lib().enumDevices());
}

// An index outside the list gives an empty text; null comes back only for an armed failure. The
// text is a constant that the caller must not free.
extern "C" KELVO_EXPORT const char *KELVO_CALL ls_getproductname(int32_t index)
{
    return noted(Op::ls_getproductname, lib().productName(index));
}

// The pointer leads into the library's own table, filled once at construction, so the caller must
// not free it.
extern "C" KELVO_EXPORT const char *KELVO_CALL ls_getserialnumber(int32_t index)
{
    return noted(Op::ls_getserialnumber, lib().serialNumber(index));
}

// Gives the list position the device was opened with, even if a later enumeration has moved it; -1
// when none is open.
extern "C" KELVO_EXPORT int32_t KELVO_CALL ls_currentdeviceindex(void)
{
    return noted(Op::ls_currentdeviceindex, lib().currentDeviceIndex());
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_opendevicebyindex(int32_t index)
{
    return noted(Op::ls_opendevicebyindex, lib().openDevice(index));
}

// Also ends a session whose device was unplugged, which must happen before another device can be
// opened.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_closedevice(void)
{
    return noted(Op::ls_closedevice, lib().closeDevice());
}

// Takes at most one line a call, and writes *bytes only when it returns SIM_OK.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getpipe(void *buffer, uint32_t capacity, uint32_t *bytes)
{
    return noted(Op::ls_getpipe, lib().getPipe(buffer, capacity, bytes));
}

// Reports that a line is ready without taking it, so ls_getpipe has to follow. A time-out of 0
// just polls.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_waitforpipe(uint32_t timeoutMs)
{
    return noted(Op::ls_waitforpipe, lib().waitForPipe(timeoutMs));
}

// Choosing one-shot mode also stops a running camera, so ls_setstate must start it again.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setmode(uint8_t mode, uint8_t)
{
    return noted(Op::ls_setmode, lib().setMode(mode));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getmode(uint8_t *mode, uint8_t)
{
    return noted(Op::ls_getmode, lib().getMode(mode));
}

// Accepts 0 (stopped) and 1 (running). Setting the state it already has does not restart the
// timing.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setstate(uint8_t state, uint8_t)
{
    return noted(Op::ls_setstate, lib().setState(state));
}

// In one-shot mode this reads 0 again once the single line has been made.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getstate(uint8_t *state, uint8_t)
{
    return noted(Op::ls_getstate, lib().getState(state));
}

// While the camera runs, the exposure under way starts over with the new time.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setinttime(uint32_t microseconds, uint8_t)
{
    return noted(Op::ls_setinttime, lib().setExposure(microseconds));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getinttime(uint32_t *microseconds, uint8_t)
{
    return noted(Op::ls_getinttime, lib().getExposure(microseconds));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setadcconfig(uint16_t word)
{
    return noted(Op::ls_setadcconfig, lib().setAdcConfig(word));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getadcconfig(uint16_t *word)
{
    return noted(Op::ls_getadcconfig, lib().getAdcConfig(word));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setadcpga1(uint16_t code)
{
    return noted(Op::ls_setadcpga1, lib().setGain(code));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getadcpga1(uint16_t *code)
{
    return noted(Op::ls_getadcpga1, lib().getGain(code));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setadcoffset1(uint16_t code)
{
    return noted(Op::ls_setadcoffset1, lib().setOffset(code));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getadcoffset1(uint16_t *code)
{
    return noted(Op::ls_getadcoffset1, lib().getOffset(code));
}

// Both pointers must be given; if either is null, neither value is written.
extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getsensortype(uint16_t *type, uint16_t *pixels)
{
    return noted(Op::ls_getsensortype, lib().getSensorType(type, pixels));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getmcu2sensortype(uint16_t *type, uint8_t)
{
    return noted(Op::ls_getmcu2sensortype, lib().getMcu2SensorType(type));
}

// Needs no open device and no initialisation, unlike ls_getsensortype, which supplies the type.
extern "C" KELVO_EXPORT const char *KELVO_CALL ls_getsensorname(uint16_t type)
{
    return noted(Op::ls_getsensorname, lib().sensorName(type));
}

// Returns the version itself and not a result code, so 0 stands for any index other than that of
// the open, plugged device.
extern "C" KELVO_EXPORT uint16_t KELVO_CALL ls_getmcu1version(int32_t index)
{
    return noted(Op::ls_getmcu1version, lib().mcu1Version(index));
}

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getmcu2version(uint16_t *version, uint8_t)
{
    return noted(Op::ls_getmcu2version, lib().mcu2Version(version));
}

// The text belongs to the library and stays there after the call, also for codes outside the
// table.
extern "C" KELVO_EXPORT const char *KELVO_CALL ls_geterrorstring(uint32_t code)
{
    return noted(Op::ls_geterrorstring, lib().errorString(code));
}

// Each entry point has the type the header gives it; one added there but not defined here fails too.
#define SIM_CHECK_SIGNATURE(result, name, params, args) static_assert(std::is_same_v<decltype(&name), name##_t>);
KELVO_ENTRY_POINTS(SIM_CHECK_SIGNATURE)
#undef SIM_CHECK_SIGNATURE

extern "C" SIM_API void sim_reset(uint64_t seed) { lib().reset(seed); }
// The sim_ functions call the library directly and not through noted, so they leave the call
// records and the trace untouched.
extern "C" SIM_API uint32_t sim_set_device_count(int32_t count) { return lib().setDeviceCount(count); }
extern "C" SIM_API uint32_t sim_fail_next(const char *operation, uint32_t code, int32_t count)
{
    return lib().failNext(operation, code, count);
}
extern "C" SIM_API void sim_clear_failures(void) { lib().clearFailures(); }
extern "C" SIM_API uint32_t sim_unplug(void) { return lib().unplug(); }
extern "C" SIM_API uint32_t sim_replug(void) { return lib().replug(); }
extern "C" SIM_API uint32_t sim_set_min_line_period_us(double microseconds)
{
    return lib().setMinLinePeriod(microseconds);
}
extern "C" SIM_API uint32_t sim_set_trigger_rate_hz(double hz) { return lib().setTriggerRate(hz); }
extern "C" SIM_API uint32_t sim_set_scene(int32_t scene) { return lib().setScene(scene); }
extern "C" SIM_API uint32_t sim_get_stats(struct sim_stats *stats) { return lib().getStats(stats); }
extern "C" SIM_API uint32_t sim_last_result(const char *operation, struct sim_last_call *last)
{
    return lib().lastResult(operation, last);
}

// The sim_ functions have no list macro to expand, so each needs a line of its own here, and so
// does a new one.
static_assert(std::is_same_v<decltype(&sim_reset), sim_reset_t>);
static_assert(std::is_same_v<decltype(&sim_set_device_count), sim_set_device_count_t>);
static_assert(std::is_same_v<decltype(&sim_fail_next), sim_fail_next_t>);
static_assert(std::is_same_v<decltype(&sim_clear_failures), sim_clear_failures_t>);
static_assert(std::is_same_v<decltype(&sim_unplug), sim_unplug_t>);
static_assert(std::is_same_v<decltype(&sim_replug), sim_replug_t>);
static_assert(std::is_same_v<decltype(&sim_set_min_line_period_us), sim_set_min_line_period_us_t>);
static_assert(std::is_same_v<decltype(&sim_set_trigger_rate_hz), sim_set_trigger_rate_hz_t>);
static_assert(std::is_same_v<decltype(&sim_set_scene), sim_set_scene_t>);
static_assert(std::is_same_v<decltype(&sim_get_stats), sim_get_stats_t>);
static_assert(std::is_same_v<decltype(&sim_last_result), sim_last_result_t>);
