/* The camera driver library's C interface: one function type per entry point.
 *
 * The program's run-time binding (UnitCameraDefs) and the simulated driver
 * library both compile against these types, so a signature that drifts on
 * either side cannot build. Texts are 8-bit, zero-terminated and owned by the
 * library; a caller copies them at once. Result codes: 0 is success. */
#ifndef KELVO32_ABI_H
#define KELVO32_ABI_H

#include <stdint.h>

/* The maker's 32-bit Windows library uses the stdcall convention; everywhere
 * else the platform's default C convention applies. Defined beforehand only
 * by the Windows session check that plants the wrong one. */
#if !defined(KELVO_CALL)
#if defined(_WIN32) && !defined(_WIN64)
#define KELVO_CALL __stdcall
#else
#define KELVO_CALL
#endif
#endif

#if defined(_WIN32)
#define KELVO_EXPORT __declspec(dllexport)
#else
#define KELVO_EXPORT __attribute__((visibility("default")))
#endif

/* Every entry point once, in the library's order: X(result type, name,
 * (parameters as declared), (the same parameters as arguments)). An entry
 * point without parameters declares (void) and passes (). Everything that
 * walks the interface is generated from this list: the function types below,
 * the program's binding and its fail-safe stand-ins, the simulator's and the
 * fake's signature checks. */
#define KELVO_ENTRY_POINTS(X)                                                                              \
    X(uint32_t, ls_initialize,                                                                             \
      (uint32_t bufferBytes, uint32_t packetLength, uint32_t arg3, int32_t arg4, const char *appId),       \
      (bufferBytes, packetLength, arg3, arg4, appId))                                                      \
    X(int32_t, ls_enumdevices, (void), ())                                                                 \
    X(const char *, ls_getproductname, (int32_t index), (index))                                           \
    X(const char *, ls_getserialnumber, (int32_t index), (index))                                          \
    X(int32_t, ls_currentdeviceindex, (void), ())                                                          \
    X(uint32_t, ls_opendevicebyindex, (int32_t index), (index))                                            \
    X(uint32_t, ls_closedevice, (void), ())                                                                \
    X(uint32_t, ls_getpipe, (void *buffer, uint32_t capacity, uint32_t *bytes), (buffer, capacity, bytes)) \
    X(uint32_t, ls_waitforpipe, (uint32_t timeoutMs), (timeoutMs))                                         \
    X(uint32_t, ls_setmode, (uint8_t mode, uint8_t arg), (mode, arg))                                      \
    X(uint32_t, ls_getmode, (uint8_t *mode, uint8_t arg), (mode, arg))                                     \
    X(uint32_t, ls_setstate, (uint8_t state, uint8_t arg), (state, arg))                                   \
    X(uint32_t, ls_getstate, (uint8_t *state, uint8_t arg), (state, arg))                                  \
    X(uint32_t, ls_setinttime, (uint32_t microseconds, uint8_t arg), (microseconds, arg))                  \
    X(uint32_t, ls_getinttime, (uint32_t *microseconds, uint8_t arg), (microseconds, arg))                 \
    X(uint32_t, ls_setadcconfig, (uint16_t word), (word))                                                  \
    X(uint32_t, ls_getadcconfig, (uint16_t *word), (word))                                                 \
    X(uint32_t, ls_setadcpga1, (uint16_t code), (code))                                                    \
    X(uint32_t, ls_getadcpga1, (uint16_t *code), (code))                                                   \
    X(uint32_t, ls_setadcoffset1, (uint16_t code), (code))                                                 \
    X(uint32_t, ls_getadcoffset1, (uint16_t *code), (code))                                                \
    X(uint32_t, ls_getsensortype, (uint16_t *type, uint16_t *pixels), (type, pixels))                      \
    X(uint32_t, ls_getmcu2sensortype, (uint16_t *type, uint8_t arg), (type, arg))                          \
    X(const char *, ls_getsensorname, (uint16_t type), (type))                                             \
    X(uint16_t, ls_getmcu1version, (int32_t index), (index))                                               \
    X(uint32_t, ls_getmcu2version, (uint16_t *version, uint8_t arg), (version, arg))                       \
    X(const char *, ls_geterrorstring, (uint32_t code), (code))

/* The wait result on which a frame reader stops: device closed or removed. */
#define KELVO_WAIT_DEVICE_GONE 6u

#ifdef __cplusplus
extern "C" {
#endif

/* One function type per entry point: name_t. */
#define KELVO_TYPEDEF(result, name, params, args) typedef result(KELVO_CALL *name##_t) params;
KELVO_ENTRY_POINTS(KELVO_TYPEDEF)
#undef KELVO_TYPEDEF

#ifdef __cplusplus
}
#endif

#endif
