// The exported entry points: the driver's own operations (types from the
// shared ABI header, checked at compile time) and the sim_ control interface.
// The arguments 32, 1 (initialisation) and 10 (device calls) carry nothing here.
#include "kelvo32_abi.h"
#include "sim_control.h"
#include "sim_library.h"

#include <type_traits>

namespace {
sim::Library &lib() { return sim::Library::instance(); }
}  // namespace

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_initialize(uint32_t bufferBytes, uint32_t packetLength,
                                                          uint32_t /*arg3*/, int32_t /*arg4*/, const char *appId)
{
    return lib().initialize(bufferBytes, packetLength, appId);
}
static_assert(std::is_same_v<decltype(&ls_initialize), ls_initialize_t>);

extern "C" KELVO_EXPORT int32_t KELVO_CALL ls_enumdevices(void) { return lib().enumDevices(); }
static_assert(std::is_same_v<decltype(&ls_enumdevices), ls_enumdevices_t>);

extern "C" KELVO_EXPORT const char *KELVO_CALL ls_getproductname(int32_t index) { return lib().productName(index); }
static_assert(std::is_same_v<decltype(&ls_getproductname), ls_getproductname_t>);

extern "C" KELVO_EXPORT const char *KELVO_CALL ls_getserialnumber(int32_t index) { return lib().serialNumber(index); }
static_assert(std::is_same_v<decltype(&ls_getserialnumber), ls_getserialnumber_t>);

extern "C" KELVO_EXPORT int32_t KELVO_CALL ls_currentdeviceindex(void) { return lib().currentDeviceIndex(); }
static_assert(std::is_same_v<decltype(&ls_currentdeviceindex), ls_currentdeviceindex_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_opendevicebyindex(int32_t index) { return lib().openDevice(index); }
static_assert(std::is_same_v<decltype(&ls_opendevicebyindex), ls_opendevicebyindex_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_closedevice(void) { return lib().closeDevice(); }
static_assert(std::is_same_v<decltype(&ls_closedevice), ls_closedevice_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getpipe(void *buffer, uint32_t capacity, uint32_t *bytes)
{
    return lib().getPipe(buffer, capacity, bytes);
}
static_assert(std::is_same_v<decltype(&ls_getpipe), ls_getpipe_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_waitforpipe(uint32_t timeoutMs) { return lib().waitForPipe(timeoutMs); }
static_assert(std::is_same_v<decltype(&ls_waitforpipe), ls_waitforpipe_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setmode(uint8_t mode, uint8_t) { return lib().setMode(mode); }
static_assert(std::is_same_v<decltype(&ls_setmode), ls_setmode_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getmode(uint8_t *mode, uint8_t) { return lib().getMode(mode); }
static_assert(std::is_same_v<decltype(&ls_getmode), ls_getmode_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setstate(uint8_t state, uint8_t) { return lib().setState(state); }
static_assert(std::is_same_v<decltype(&ls_setstate), ls_setstate_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getstate(uint8_t *state, uint8_t) { return lib().getState(state); }
static_assert(std::is_same_v<decltype(&ls_getstate), ls_getstate_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setinttime(uint32_t microseconds, uint8_t)
{
    return lib().setExposure(microseconds);
}
static_assert(std::is_same_v<decltype(&ls_setinttime), ls_setinttime_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getinttime(uint32_t *microseconds, uint8_t)
{
    return lib().getExposure(microseconds);
}
static_assert(std::is_same_v<decltype(&ls_getinttime), ls_getinttime_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setadcconfig(uint16_t word) { return lib().setAdcConfig(word); }
static_assert(std::is_same_v<decltype(&ls_setadcconfig), ls_setadcconfig_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getadcconfig(uint16_t *word) { return lib().getAdcConfig(word); }
static_assert(std::is_same_v<decltype(&ls_getadcconfig), ls_getadcconfig_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setadcpga1(uint16_t code) { return lib().setGain(code); }
static_assert(std::is_same_v<decltype(&ls_setadcpga1), ls_setadcpga1_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getadcpga1(uint16_t *code) { return lib().getGain(code); }
static_assert(std::is_same_v<decltype(&ls_getadcpga1), ls_getadcpga1_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_setadcoffset1(uint16_t code) { return lib().setOffset(code); }
static_assert(std::is_same_v<decltype(&ls_setadcoffset1), ls_setadcoffset1_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getadcoffset1(uint16_t *code) { return lib().getOffset(code); }
static_assert(std::is_same_v<decltype(&ls_getadcoffset1), ls_getadcoffset1_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getsensortype(uint16_t *type, uint16_t *pixels)
{
    return lib().getSensorType(type, pixels);
}
static_assert(std::is_same_v<decltype(&ls_getsensortype), ls_getsensortype_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getmcu2sensortype(uint16_t *type, uint8_t)
{
    return lib().getMcu2SensorType(type);
}
static_assert(std::is_same_v<decltype(&ls_getmcu2sensortype), ls_getmcu2sensortype_t>);

extern "C" KELVO_EXPORT const char *KELVO_CALL ls_getsensorname(uint16_t type) { return lib().sensorName(type); }
static_assert(std::is_same_v<decltype(&ls_getsensorname), ls_getsensorname_t>);

extern "C" KELVO_EXPORT uint16_t KELVO_CALL ls_getmcu1version(int32_t index) { return lib().mcu1Version(index); }
static_assert(std::is_same_v<decltype(&ls_getmcu1version), ls_getmcu1version_t>);

extern "C" KELVO_EXPORT uint32_t KELVO_CALL ls_getmcu2version(uint16_t *version, uint8_t)
{
    return lib().mcu2Version(version);
}
static_assert(std::is_same_v<decltype(&ls_getmcu2version), ls_getmcu2version_t>);

extern "C" KELVO_EXPORT const char *KELVO_CALL ls_geterrorstring(uint32_t code) { return lib().errorString(code); }
static_assert(std::is_same_v<decltype(&ls_geterrorstring), ls_geterrorstring_t>);

// An entry point added to the header but not defined above fails here.
#define SIM_CHECK_DEFINED(name) static_assert(sizeof(&name) > 0);
KELVO_ENTRY_POINTS(SIM_CHECK_DEFINED)
#undef SIM_CHECK_DEFINED

extern "C" SIM_API void sim_reset(uint64_t seed) { lib().reset(seed); }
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
