// The camera's constants and the value codes that need no Qt: what builds
// wherever the driver's C interface does. UnitCameraDefs.h includes it and
// adds the binding and the codes that produce texts.
#pragma once

#include "kelvo32_abi.h"

#include <array>
#include <cstdint>

namespace UnitCameraDefs {

// ---- constants -------------------------------------------------------------

inline constexpr const char *DLLName = "kelvo32.dll";
inline constexpr uint32_t RET_OK = 0;
inline constexpr uint32_t _1ms = 1;    // milliseconds
inline constexpr uint32_t _1s = 1000;  // milliseconds; the frame reader's wait time-out
inline constexpr int NUMBER_OF_PIXELS = 2048;
// A pixel's count is unsigned 16-bit: the largest one is also the count of a
// saturated pixel, and the count axis runs to one past it.
inline constexpr uint16_t MAX_COUNT = 0xFFFF;
inline constexpr int COUNTS_AXIS_MAX = MAX_COUNT + 1;
inline constexpr uint32_t PACKET_LENGTH = 4096;  // bytes in one frame read

inline constexpr uint32_t _512 = 512;
inline constexpr uint32_t _1kB = 2 * _512;
inline constexpr uint32_t _2kB = 2 * _1kB;
inline constexpr uint32_t _4kB = 2 * _2kB;
inline constexpr uint32_t _8kB = 2 * _4kB;
inline constexpr uint32_t _16kB = 2 * _8kB;
inline constexpr uint32_t _32kB = 2 * _16kB;
inline constexpr uint32_t _64kB = 2 * _32kB;
inline constexpr uint32_t _128kB = 2 * _64kB;
inline constexpr uint32_t _256kB = 2 * _128kB;
inline constexpr uint32_t _512kB = 2 * _256kB;
inline constexpr uint32_t _1MB = 2 * _512kB;
inline constexpr uint32_t _2MB = 2 * _1MB;
inline constexpr uint32_t _4MB = 2 * _2MB;
inline constexpr uint32_t _8MB = 2 * _4MB;
inline constexpr uint32_t _16MB = 2 * _8MB;
inline constexpr uint32_t _32MB = 2 * _16MB;
inline constexpr uint32_t _64MB = 2 * _32MB;
inline constexpr uint32_t _128MB = 2 * _64MB;
inline constexpr uint32_t _256MB = 2 * _128MB;
static_assert(_1kB == 1024 && _32MB == 33554432 && _256MB == 268435456);

// Arguments of the driver's initialisation.
inline constexpr uint32_t INIT_ARG3 = 32;
inline constexpr int32_t INIT_ARG4 = 1;
inline constexpr const char *APPLICATION_ID = "QZ_QUILLET";
// The lone 8-bit argument of the mode, state, exposure and second-controller calls.
inline constexpr uint8_t DEVICE_ARG = 10;

// The wait result on which the frame reader stops.
inline constexpr uint32_t WAIT_DEVICE_GONE = KELVO_WAIT_DEVICE_GONE;

// Returned by every operation while no driver library is bound; its text is
// the reason the library could not be loaded.
inline constexpr uint32_t ERR_DRIVER_NOT_LOADED = 0xFFFFFFFFu;

// ---- value codes (pure; CameraCodes.cpp) -----------------------------------

// Mode byte: the list index is the value sent.
inline constexpr std::array<const char *, 3> MODE_ENTRIES = {"ONE_SHOT", "EXT_TRIGGER", "FREE_RUNNING"};
inline constexpr int MODE_ONE_SHOT = 0;
inline constexpr int MODE_FREE_RUNNING = 2;
int modeIndexFromByte(uint8_t mode);  // (mode AND 3); -1 (no entry) for 3
uint8_t modeByteFromIndex(int index);

// State byte and the start button's tag: 0 stopped, otherwise running.
inline constexpr uint8_t STATE_STOPPED = 0;
inline constexpr uint8_t STATE_RUNNING = 1;
int flipStartTag(int tag);  // (NOT tag) AND 1

// Full scale: bit 7 of the ADC configuration word.
inline constexpr std::array<const char *, 2> FULL_SCALE_ENTRIES = {"2V", "4V"};
inline constexpr int FULL_SCALE_BIT = 7;
int fullScaleIndexFromWord(uint16_t word);   // (word SHR 7) AND 1
uint16_t fullScaleWordFromIndex(int index);  // index SHL 7, other bits 0

// Gain code 0..63 (the slider position); V/V = 6 / (((63 - c) / 63) * 5 + 1).
inline constexpr int GAIN_CODE_MIN = 0;
inline constexpr int GAIN_CODE_MAX = 63;
inline constexpr double GAIN_MIN = 1.0;
inline constexpr double GAIN_MAX = 6.0;
double gainFromCode(int code);            // full precision, no limits (user's slider)
float gainFromCameraCode(uint16_t code);  // single precision, limited to 1..6 (read from camera)

// Offset: 9-bit sign-magnitude code, slider position -255..255, 1.2 mV a step.
inline constexpr int OFFSET_POSITION_MIN = -255;
inline constexpr int OFFSET_POSITION_MAX = 255;
inline constexpr uint16_t OFFSET_MAGNITUDE_MASK = 0xFF;
inline constexpr uint16_t OFFSET_SIGN_BIT = 0x100;
inline constexpr double OFFSET_MV_PER_STEP = 1.2;
inline constexpr float OFFSET_MV_LIMIT = 300.0f;
uint16_t offsetCodeFromPosition(int position);  // |p| OR (256 if p < 0)
int offsetPositionFromCode(uint16_t code);      // bits above 8 ignored
float offsetMillivolts(int position);           // p * 1.2 in single precision, limited to +-300

// Exposure time in microseconds, typed in decimal.
inline constexpr int32_t DEFAULT_EXPOSURE = 10000;

}  // namespace UnitCameraDefs
