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

// The entry points of kelvo32_abi.h, called by their names. Until a library
// is bound each returns ERR_DRIVER_NOT_LOADED (texts: empty;
// ls_geterrorstring: the load error; counts: 0; indices: -1; versions: 0;
// ls_initialize: 0; ls_waitforpipe: WAIT_DEVICE_GONE, so a reader ends).
#define KELVO_DECLARE(result, name, params, args) result name params;
KELVO_ENTRY_POINTS(KELVO_DECLARE)
#undef KELVO_DECLARE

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
