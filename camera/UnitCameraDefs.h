// The camera: the driver's entry points bound at run time, and the value codes
// that turn raw driver values into what the windows show and back (the
// constants and the codes that need no Qt are in CameraCodes.h). The only door
// to the driver library.
#pragma once

#include "CameraCodes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

namespace UnitCameraDefs {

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

// ---- value codes that give texts (ValueCodes.cpp) -------------------------
// The tables, limits and the other codes: CameraCodes.h.

QStringList modeEntries();
QString startCaption(int tag);  // "Start" for 0, "Stop" otherwise
QStringList fullScaleEntries();
QString gainText(double voltsPerVolt);  // "%.4f V/V", the user's decimal separator
QString offsetText(float millivolts);   // "%.1f mV", the user's decimal separator

// Version word: high byte major, low byte minor, "V%u.%2.2u".
QString versionText(uint16_t word);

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
