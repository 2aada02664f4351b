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

#ifdef __cplusplus
extern "C" {
#endif

/* The wait result on which a frame reader stops: device closed or removed. */
#define KELVO_WAIT_DEVICE_GONE 6u

typedef uint32_t(KELVO_CALL *ls_initialize_t)(uint32_t bufferBytes, uint32_t packetLength, uint32_t arg3,
                                              int32_t arg4, const char *appId);
typedef int32_t(KELVO_CALL *ls_enumdevices_t)(void);
typedef const char *(KELVO_CALL *ls_getproductname_t)(int32_t index);
typedef const char *(KELVO_CALL *ls_getserialnumber_t)(int32_t index);
typedef int32_t(KELVO_CALL *ls_currentdeviceindex_t)(void);
typedef uint32_t(KELVO_CALL *ls_opendevicebyindex_t)(int32_t index);
typedef uint32_t(KELVO_CALL *ls_closedevice_t)(void);
typedef uint32_t(KELVO_CALL *ls_getpipe_t)(void *buffer, uint32_t capacity, uint32_t *bytes);
typedef uint32_t(KELVO_CALL *ls_waitforpipe_t)(uint32_t timeoutMs);
typedef uint32_t(KELVO_CALL *ls_setmode_t)(uint8_t mode, uint8_t arg);
typedef uint32_t(KELVO_CALL *ls_getmode_t)(uint8_t *mode, uint8_t arg);
typedef uint32_t(KELVO_CALL *ls_setstate_t)(uint8_t state, uint8_t arg);
typedef uint32_t(KELVO_CALL *ls_getstate_t)(uint8_t *state, uint8_t arg);
typedef uint32_t(KELVO_CALL *ls_setinttime_t)(uint32_t microseconds, uint8_t arg);
typedef uint32_t(KELVO_CALL *ls_getinttime_t)(uint32_t *microseconds, uint8_t arg);
typedef uint32_t(KELVO_CALL *ls_setadcconfig_t)(uint16_t word);
typedef uint32_t(KELVO_CALL *ls_getadcconfig_t)(uint16_t *word);
typedef uint32_t(KELVO_CALL *ls_setadcpga1_t)(uint16_t code);
typedef uint32_t(KELVO_CALL *ls_getadcpga1_t)(uint16_t *code);
typedef uint32_t(KELVO_CALL *ls_setadcoffset1_t)(uint16_t code);
typedef uint32_t(KELVO_CALL *ls_getadcoffset1_t)(uint16_t *code);
typedef uint32_t(KELVO_CALL *ls_getsensortype_t)(uint16_t *type, uint16_t *pixels);
typedef uint32_t(KELVO_CALL *ls_getmcu2sensortype_t)(uint16_t *type, uint8_t arg);
typedef const char *(KELVO_CALL *ls_getsensorname_t)(uint16_t type);
typedef uint16_t(KELVO_CALL *ls_getmcu1version_t)(int32_t index);
typedef uint32_t(KELVO_CALL *ls_getmcu2version_t)(uint16_t *version, uint8_t arg);
typedef const char *(KELVO_CALL *ls_geterrorstring_t)(uint32_t code);

#ifdef __cplusplus
}
#endif

/* Every entry point once, for code that walks the whole interface:
 * X(name) for each, in the order above. */
#define KELVO_ENTRY_POINTS(X)                                                                      \
    X(ls_initialize)                                                                               \
    X(ls_enumdevices)                                                                              \
    X(ls_getproductname)                                                                           \
    X(ls_getserialnumber)                                                                          \
    X(ls_currentdeviceindex)                                                                       \
    X(ls_opendevicebyindex)                                                                        \
    X(ls_closedevice)                                                                              \
    X(ls_getpipe)                                                                                  \
    X(ls_waitforpipe)                                                                              \
    X(ls_setmode)                                                                                  \
    X(ls_getmode)                                                                                  \
    X(ls_setstate)                                                                                 \
    X(ls_getstate)                                                                                 \
    X(ls_setinttime)                                                                               \
    X(ls_getinttime)                                                                               \
    X(ls_setadcconfig)                                                                             \
    X(ls_getadcconfig)                                                                             \
    X(ls_setadcpga1)                                                                               \
    X(ls_getadcpga1)                                                                               \
    X(ls_setadcoffset1)                                                                            \
    X(ls_getadcoffset1)                                                                            \
    X(ls_getsensortype)                                                                            \
    X(ls_getmcu2sensortype)                                                                        \
    X(ls_getsensorname)                                                                            \
    X(ls_getmcu1version)                                                                           \
    X(ls_getmcu2version)                                                                           \
    X(ls_geterrorstring)

#endif
