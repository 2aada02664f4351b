/* Control interface of the simulated camera driver library, for tests and
 * benchmarks. The program itself never calls it.
 *
 * Every function here and every ls_ entry point may be called from any thread,
 * also while another thread sits in ls_getpipe or ls_waitforpipe. Functions
 * returning uint32_t return one of the result codes below (0 = done).
 * These functions use the platform's default C calling convention. */
#ifndef SIM_CONTROL_H
#define SIM_CONTROL_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(KELVO32_BUILDING)
#define SIM_API __declspec(dllexport)
#else
#define SIM_API __declspec(dllimport)
#endif
#else
#define SIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of every ls_ operation and sim_ function. ls_geterrorstring
 * gives the text of each (see README.md for the table). */
#define SIM_OK 0u                  /* done */
#define SIM_ERR_NOT_INITIALIZED 1u /* ls_initialize has not succeeded yet */
#define SIM_ERR_NO_DEVICE 2u       /* no device is open */
#define SIM_ERR_BAD_INDEX 3u       /* no device with this index in the list */
#define SIM_ERR_BUSY 4u            /* a device is already open */
#define SIM_ERR_NO_LINE 5u         /* ls_getpipe: no line ready */
#define SIM_ERR_DEVICE_GONE 6u     /* ls_waitforpipe only: device closed or removed; the reader stops */
#define SIM_ERR_TIMEOUT 7u         /* ls_waitforpipe: no line within the time-out */
#define SIM_ERR_BAD_ARGUMENT 8u    /* value out of range; nothing was changed */
#define SIM_ERR_NULL_POINTER 9u    /* a pointer argument is null; nothing was changed */
#define SIM_ERR_DEVICE_REMOVED 10u /* the open device was unplugged; close it */
#define SIM_ERR_NO_MEMORY 11u      /* the line pipe could not be allocated */

/* Scenes (sim_set_scene). */
#define SIM_SCENE_SPECTRUM 0 /* default: lamp lines on a continuum, pulsing, on a still wavelength scale */
#define SIM_SCENE_EDGE 1     /* a blurred bright/dark edge, slowly moving, in the flat scene's light */
#define SIM_SCENE_FLAT 2     /* even light falling off towards the ends, no drift */
#define SIM_SCENE_DARK 3     /* no light: dark signal, read noise, pedestal */
#define SIM_SCENE_COUNTER 4  /* flat, with the line's sequence number in pixels 0 and 1 */

/* Counter scene: pixel 0 holds the low 16 bits and pixel 1 the high 16 bits of
 * the line's sequence number: the number of lines the open device has
 * produced before it, counted from 0 at ls_opendevicebyindex and going on
 * across stops and starts; dropped lines use up their numbers too, so a gap
 * is a lost line and a smaller number a reordered one. */
#define SIM_COUNTER_SEQUENCE(pixels) ((uint32_t)(pixels)[0] | ((uint32_t)(pixels)[1] << 16))

/* Defaults that sim_reset restores. */
#define SIM_DEFAULT_DEVICE_COUNT 2
#define SIM_MAX_DEVICE_COUNT 1000
#define SIM_DEFAULT_MIN_LINE_PERIOD_US 210.0 /* 2100 pixel clocks at 10 MHz */
#define SIM_DEFAULT_TRIGGER_RATE_HZ 25.0

/* Counters since the last sim_reset, over all devices and opens. */
struct sim_stats {
    uint64_t lines_produced; /* lines read out by the sensor (delivered + dropped + queued + lost at close or unplug) */
    uint64_t lines_delivered; /* lines handed out by ls_getpipe */
    uint64_t lines_dropped;   /* lines lost because the pipe was full */
    uint64_t triggers_missed; /* trigger pulses that came while the camera was busy */
    uint32_t lines_queued;    /* lines waiting in the pipe now */
    uint32_t pipe_capacity;   /* lines the pipe holds (from ls_initialize) */
};

/* Back to the defaults: closes any open device (a waiting reader gets 6),
 * SIM_DEFAULT_DEVICE_COUNT devices all plugged and listed, default line
 * period, trigger rate and scene, no failures armed, statistics and the
 * records of sim_last_result zeroed, and `seed` for every random stream but
 * the device's own pixel pattern. A successful ls_initialize stays in force.
 * The library starts as if sim_reset(0) had been called, but with the scene
 * KELVO32_SIM_SCENE names, if it names one (README.md). */
SIM_API void sim_reset(uint64_t seed);

/* Number of simulated devices, 0..SIM_MAX_DEVICE_COUNT. Closes any open device
 * (a waiting reader gets 6), plugs all devices in and lists them all, as if
 * enumerated. Device i is named "LineCam-2048 SIM" with serial "SIM-%06d" of
 * i + 1. Out of range: SIM_ERR_BAD_ARGUMENT, nothing changed. */
SIM_API uint32_t sim_set_device_count(int32_t count);

/* The next `count` calls of the ls_ operation named `operation` (for example
 * "ls_setadcpga1") return `code` and have no other effect. count < 0: every
 * call until cleared; count 0: clears that operation. Operations that return
 * no code give: ls_initialize, ls_getmcu1version, ls_enumdevices and
 * ls_currentdeviceindex `code` converted to their result type; the text
 * operations (names, serial, sensor name, error string) a null pointer.
 * Unknown name: SIM_ERR_BAD_ARGUMENT; null name: SIM_ERR_NULL_POINTER. */
SIM_API uint32_t sim_fail_next(const char *operation, uint32_t code, int32_t count);
SIM_API void sim_clear_failures(void);

/* Unplugs the open device: a waiting reader gets 6 at once, the lines in the
 * pipe are lost, every later operation on it returns SIM_ERR_DEVICE_REMOVED
 * except ls_closedevice (which succeeds) and ls_currentdeviceindex (which
 * still reports it until closed); ls_enumdevices no longer lists it.
 * No device open: SIM_ERR_NO_DEVICE. */
SIM_API uint32_t sim_unplug(void);

/* Plugs every unplugged device in again (settings at their defaults); it is
 * listed from the next ls_enumdevices on. A handle left open on a removed
 * device stays dead until closed. */
SIM_API uint32_t sim_replug(void);

/* Minimum line period in microseconds, 0..10,000,000 (default 210). In
 * FREE_RUNNING a line comes every max(exposure, minimum) microseconds; a
 * line in trigger or one-shot mode takes as long. 0 means "as fast as the
 * reader takes lines": in FREE_RUNNING a line is ready whenever ls_getpipe
 * asks, whatever the exposure time (nothing is ever dropped then).
 * Negative or not a number: SIM_ERR_BAD_ARGUMENT. */
SIM_API uint32_t sim_set_min_line_period_us(double microseconds);

/* Rate of the simulated external trigger clock in Hz: 0 (the clock stops)
 * or 0.001..1,000,000 (default 25). The clock runs on its own, started anew
 * by this call; a pulse that comes while the camera is still busy with the
 * previous line is missed and counted. Out of range: SIM_ERR_BAD_ARGUMENT. */
SIM_API uint32_t sim_set_trigger_rate_hz(double hz);

/* One of the SIM_SCENE_ values; takes effect from the next line produced.
 * Other values: SIM_ERR_BAD_ARGUMENT. */
SIM_API uint32_t sim_set_scene(int32_t scene);

/* Copies the counters, brought up to date to this moment.
 * Null: SIM_ERR_NULL_POINTER. */
SIM_API uint32_t sim_get_stats(struct sim_stats *stats);

/* The last call of one ls_ operation since the last sim_reset, for a test
 * that checks what a caller shows against what the library really gave it. */
struct sim_last_call {
    uint64_t calls; /* calls of the operation since the last sim_reset, from any thread */
    int64_t result; /* what the last of them returned (0 while calls is 0): a result code,
                     * count, index or version as its type holds it (ls_currentdeviceindex's
                     * -1 stays -1, a code of 0xFFFFFFFF stays 4294967295); for the text
                     * operations 1 for a text and 0 for a null pointer. An injected
                     * failure counts as what it made the call return. */
};

/* Copies the record of the ls_ operation named `operation` (for example
 * "ls_setmode"). Exact for calls that have returned; while other threads
 * call the same operation, the count and the result may belong to different
 * calls. Unknown name: SIM_ERR_BAD_ARGUMENT; a null argument:
 * SIM_ERR_NULL_POINTER. */
SIM_API uint32_t sim_last_result(const char *operation, struct sim_last_call *last);

/* The same functions as pointer types, for callers that bind the library by
 * path at run time. */
typedef void (*sim_reset_t)(uint64_t seed);
typedef uint32_t (*sim_set_device_count_t)(int32_t count);
typedef uint32_t (*sim_fail_next_t)(const char *operation, uint32_t code, int32_t count);
typedef void (*sim_clear_failures_t)(void);
typedef uint32_t (*sim_unplug_t)(void);
typedef uint32_t (*sim_replug_t)(void);
typedef uint32_t (*sim_set_min_line_period_us_t)(double microseconds);
typedef uint32_t (*sim_set_trigger_rate_hz_t)(double hz);
typedef uint32_t (*sim_set_scene_t)(int32_t scene);
typedef uint32_t (*sim_get_stats_t)(struct sim_stats *stats);
typedef uint32_t (*sim_last_result_t)(const char *operation, struct sim_last_call *last);

#ifdef __cplusplus
}
#endif

#endif
