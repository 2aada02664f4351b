// The camera: its constants, the driver's entry points bound at run time, and
// the value codes that turn raw driver values into what the windows show and
// back. The only door to the driver library.
#pragma once

#include "kelvo32_abi.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

namespace UnitCameraDefs {

// ---- constants -------------------------------------------------------------

inline constexpr const char *DLLName = "kelvo32.dll";
inline constexpr uint32_t RET_OK = 0;
inline constexpr uint32_t _1ms = 1;    // milliseconds
inline constexpr uint32_t _1s = 1000;  // milliseconds; the frame reader's wait time-out
inline constexpr int NUMBER_OF_PIXELS = 2048;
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

// ---- driver binding --------------------------------------------------------

// The driver's file name on this platform ("kelvo32.dll" on Windows,
// "libkelvo32.so" elsewhere).
QString driverFileName();

// Binds every entry point from the library at this absolute path, or none:
// on any failure (relative path, missing file, not a library, missing entry
// point) all operations keep returning ERR_DRIVER_NOT_LOADED and
// driverLoadError() says which file failed and why. Call on the UI thread
// while no other thread uses the driver.
bool loadDriverFile(const QString &absolutePath);

// Binds the file driverFileName() in the folder of the running executable,
// as the operating system names it (/proc/self/exe, GetModuleFileNameW),
// never from the current directory or a search path. When that folder
// cannot be found nothing is loaded, and driverLoadError() says why.
bool loadDriver();

bool driverLoaded();
QString driverLoadError();  // empty while a library is bound

// Driver texts are 8-bit and owned by the library: copied at once, cut to
// MAX_DRIVER_TEXT bytes (nothing past them is read); null is empty.
inline constexpr size_t MAX_DRIVER_TEXT = 1024;
QString driverText(const char *text);

// The entry points, called by their names. Until a library is bound each
// returns ERR_DRIVER_NOT_LOADED (texts: empty; ls_geterrorstring: the load
// error; counts: 0; indices: -1; versions: 0; ls_initialize: 0).
uint32_t ls_initialize(uint32_t bufferBytes, uint32_t packetLength, uint32_t arg3, int32_t arg4, const char *appId);
int32_t ls_enumdevices();
const char *ls_getproductname(int32_t index);
const char *ls_getserialnumber(int32_t index);
int32_t ls_currentdeviceindex();
uint32_t ls_opendevicebyindex(int32_t index);
uint32_t ls_closedevice();
uint32_t ls_getpipe(void *buffer, uint32_t capacity, uint32_t *bytes);
uint32_t ls_waitforpipe(uint32_t timeoutMs);
uint32_t ls_setmode(uint8_t mode, uint8_t arg);
uint32_t ls_getmode(uint8_t *mode, uint8_t arg);
uint32_t ls_setstate(uint8_t state, uint8_t arg);
uint32_t ls_getstate(uint8_t *state, uint8_t arg);
uint32_t ls_setinttime(uint32_t microseconds, uint8_t arg);
uint32_t ls_getinttime(uint32_t *microseconds, uint8_t arg);
uint32_t ls_setadcconfig(uint16_t word);
uint32_t ls_getadcconfig(uint16_t *word);
uint32_t ls_setadcpga1(uint16_t code);
uint32_t ls_getadcpga1(uint16_t *code);
uint32_t ls_setadcoffset1(uint16_t code);
uint32_t ls_getadcoffset1(uint16_t *code);
uint32_t ls_getsensortype(uint16_t *type, uint16_t *pixels);
uint32_t ls_getmcu2sensortype(uint16_t *type, uint8_t arg);
const char *ls_getsensorname(uint16_t type);
uint16_t ls_getmcu1version(int32_t index);
uint32_t ls_getmcu2version(uint16_t *version, uint8_t arg);
const char *ls_geterrorstring(uint32_t code);

// The driver's text for a result code, copied.
QString errorText(uint32_t code);

// ---- value codes (pure; ValueCodes.cpp) ------------------------------------

// Mode byte: the list index is the value sent.
inline constexpr std::array<const char *, 3> MODE_ENTRIES = {"ONE_SHOT", "EXT_TRIGGER", "FREE_RUNNING"};
inline constexpr int MODE_ONE_SHOT = 0;
inline constexpr int MODE_FREE_RUNNING = 2;
QStringList modeEntries();
int modeIndexFromByte(uint8_t mode);  // (mode AND 3); -1 (no entry) for 3
uint8_t modeByteFromIndex(int index);

// State byte and the start button's tag: 0 stopped, otherwise running.
inline constexpr uint8_t STATE_STOPPED = 0;
inline constexpr uint8_t STATE_RUNNING = 1;
QString startCaption(int tag);  // "Start" for 0, "Stop" otherwise
int flipStartTag(int tag);      // (NOT tag) AND 1

// Full scale: bit 7 of the ADC configuration word.
inline constexpr std::array<const char *, 2> FULL_SCALE_ENTRIES = {"2V", "4V"};
inline constexpr int FULL_SCALE_BIT = 7;
QStringList fullScaleEntries();
int fullScaleIndexFromWord(uint16_t word);   // (word SHR 7) AND 1
uint16_t fullScaleWordFromIndex(int index);  // index SHL 7, other bits 0

// Gain code 0..63 (the slider position); V/V = 6 / (((63 - c) / 63) * 5 + 1).
inline constexpr int GAIN_CODE_MIN = 0;
inline constexpr int GAIN_CODE_MAX = 63;
inline constexpr double GAIN_MIN = 1.0;
inline constexpr double GAIN_MAX = 6.0;
double gainFromCode(int code);             // full precision, no limits (user's slider)
float gainFromCameraCode(uint16_t code);   // single precision, limited to 1..6 (read from camera)
QString gainText(double voltsPerVolt);     // "%.4f V/V", the user's decimal separator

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
QString offsetText(float millivolts);           // "%.1f mV", the user's decimal separator

// What the window shows before any value arrives, whatever the locale.
inline constexpr const char *INITIAL_GAIN_TEXT = "1,0000 V/V";
inline constexpr const char *INITIAL_OFFSET_TEXT = "0,0 mV";

// Version word: high byte major, low byte minor, "V%u.%2.2u".
QString versionText(uint16_t word);

// Exposure time in microseconds, typed in decimal.
inline constexpr int32_t DEFAULT_EXPOSURE = 10000;
// The platform's integer conversion with a default: leading blanks, one sign,
// then decimal digits within the signed 32-bit range, or "$", "x", "X", "0x",
// "0X" and up to 8 hexadecimal digits (the full 32-bit pattern). Anything
// else gives def.
int32_t strToIntDef(const QString &text, int32_t def);
// The exposure field's text as the microseconds sent (a negative entry
// becomes its two's complement).
uint32_t exposureFromText(const QString &text);
QString exposureText(uint32_t microseconds);  // unsigned decimal

}  // namespace UnitCameraDefs
