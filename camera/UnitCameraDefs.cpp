#include "UnitCameraDefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <string>

namespace UnitCameraDefs {

namespace {

// Stand-ins while no library is bound: every operation fails with a code
// whose text is the load error, so the window reports it like any failure.
std::string g_loadError = "driver library not loaded";

uint32_t KELVO_CALL stub_initialize(uint32_t, uint32_t, uint32_t, int32_t, const char *) { return 0; }
int32_t KELVO_CALL stub_enumdevices() { return 0; }
const char *KELVO_CALL stub_text(int32_t) { return ""; }
int32_t KELVO_CALL stub_currentdeviceindex() { return -1; }
uint32_t KELVO_CALL stub_opendevicebyindex(int32_t) { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_void() { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_getpipe(void *, uint32_t, uint32_t *) { return ERR_DRIVER_NOT_LOADED; }
// A reader must never spin on a missing library.
uint32_t KELVO_CALL stub_waitforpipe(uint32_t) { return WAIT_DEVICE_GONE; }
uint32_t KELVO_CALL stub_set8(uint8_t, uint8_t) { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_get8(uint8_t *, uint8_t) { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_set32(uint32_t, uint8_t) { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_get32(uint32_t *, uint8_t) { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_set16(uint16_t) { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_get16(uint16_t *) { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_getsensortype(uint16_t *, uint16_t *) { return ERR_DRIVER_NOT_LOADED; }
uint32_t KELVO_CALL stub_get16arg(uint16_t *, uint8_t) { return ERR_DRIVER_NOT_LOADED; }
const char *KELVO_CALL stub_getsensorname(uint16_t) { return ""; }
uint16_t KELVO_CALL stub_getmcu1version(int32_t) { return 0; }
const char *KELVO_CALL stub_geterrorstring(uint32_t) { return g_loadError.c_str(); }

struct Driver {
#define KELVO_FIELD(name) name##_t name;
    KELVO_ENTRY_POINTS(KELVO_FIELD)
#undef KELVO_FIELD
};

constexpr Driver kStubs = {
    stub_initialize,      stub_enumdevices,   stub_text,          stub_text,          stub_currentdeviceindex,
    stub_opendevicebyindex, stub_void,        stub_getpipe,       stub_waitforpipe,   stub_set8,
    stub_get8,            stub_set8,          stub_get8,          stub_set32,         stub_get32,
    stub_set16,           stub_get16,         stub_set16,         stub_get16,         stub_set16,
    stub_get16,           stub_getsensortype, stub_get16arg,      stub_getsensorname, stub_getmcu1version,
    stub_get16arg,        stub_geterrorstring,
};

// Written only on the UI thread before any worker exists; read-only after.
Driver g_driver = kStubs;
bool g_loaded = false;

bool fail(const QString &why)
{
    g_driver = kStubs;
    g_loaded = false;
    g_loadError = why.toLocal8Bit().toStdString();
    return false;
}

}  // namespace

QString driverFileName()
{
#if defined(_WIN32)
    return QString::fromLatin1(DLLName);
#else
    // The same library under this platform's naming rule.
    return QStringLiteral("lib") + QFileInfo(QString::fromLatin1(DLLName)).completeBaseName() + QStringLiteral(".so");
#endif
}

bool loadDriverFile(const QString &absolutePath)
{
    const QString shown = QDir::toNativeSeparators(absolutePath);
    // A relative name would let the loader search the current directory and
    // the library path, where a planted library could be picked up.
    if (!QFileInfo(absolutePath).isAbsolute())
        return fail(QStringLiteral("cannot load %1: not an absolute path").arg(shown));
    if (!QFileInfo(absolutePath).isFile())
        return fail(QStringLiteral("cannot load %1: file not found").arg(shown));

    // QLibrary never unloads on destruction: a bound library stays mapped
    // for the program's life, and so does one that was refused below, whose
    // code may already have run.
    QLibrary library(absolutePath);
    if (!library.load())
        return fail(QStringLiteral("cannot load %1: %2").arg(shown, library.errorString()));

    Driver bound{};
    QStringList missing;
#define KELVO_RESOLVE(name)                                                                    \
    bound.name = reinterpret_cast<name##_t>(library.resolve(#name));                          \
    if (!bound.name)                                                                           \
        missing << QStringLiteral(#name);
    KELVO_ENTRY_POINTS(KELVO_RESOLVE)
#undef KELVO_RESOLVE

    if (!missing.isEmpty())
        return fail(QStringLiteral("cannot load %1: missing entry point %2").arg(shown, missing.join(QStringLiteral(", "))));

    g_driver = bound;
    g_loaded = true;
    g_loadError.clear();
    return true;
}

bool loadDriver()
{
    return loadDriverFile(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(driverFileName()));
}

bool driverLoaded() { return g_loaded; }

QString driverLoadError() { return g_loaded ? QString() : QString::fromStdString(g_loadError); }

QString driverText(const char *text) { return text ? QString::fromLocal8Bit(text) : QString(); }

QString errorText(uint32_t code) { return driverText(ls_geterrorstring(code)); }

uint32_t ls_initialize(uint32_t bufferBytes, uint32_t packetLength, uint32_t arg3, int32_t arg4, const char *appId)
{
    return g_driver.ls_initialize(bufferBytes, packetLength, arg3, arg4, appId);
}
int32_t ls_enumdevices() { return g_driver.ls_enumdevices(); }
const char *ls_getproductname(int32_t index) { return g_driver.ls_getproductname(index); }
const char *ls_getserialnumber(int32_t index) { return g_driver.ls_getserialnumber(index); }
int32_t ls_currentdeviceindex() { return g_driver.ls_currentdeviceindex(); }
uint32_t ls_opendevicebyindex(int32_t index) { return g_driver.ls_opendevicebyindex(index); }
uint32_t ls_closedevice() { return g_driver.ls_closedevice(); }
uint32_t ls_getpipe(void *buffer, uint32_t capacity, uint32_t *bytes) { return g_driver.ls_getpipe(buffer, capacity, bytes); }
uint32_t ls_waitforpipe(uint32_t timeoutMs) { return g_driver.ls_waitforpipe(timeoutMs); }
uint32_t ls_setmode(uint8_t mode, uint8_t arg) { return g_driver.ls_setmode(mode, arg); }
uint32_t ls_getmode(uint8_t *mode, uint8_t arg) { return g_driver.ls_getmode(mode, arg); }
uint32_t ls_setstate(uint8_t state, uint8_t arg) { return g_driver.ls_setstate(state, arg); }
uint32_t ls_getstate(uint8_t *state, uint8_t arg) { return g_driver.ls_getstate(state, arg); }
uint32_t ls_setinttime(uint32_t microseconds, uint8_t arg) { return g_driver.ls_setinttime(microseconds, arg); }
uint32_t ls_getinttime(uint32_t *microseconds, uint8_t arg) { return g_driver.ls_getinttime(microseconds, arg); }
uint32_t ls_setadcconfig(uint16_t word) { return g_driver.ls_setadcconfig(word); }
uint32_t ls_getadcconfig(uint16_t *word) { return g_driver.ls_getadcconfig(word); }
uint32_t ls_setadcpga1(uint16_t code) { return g_driver.ls_setadcpga1(code); }
uint32_t ls_getadcpga1(uint16_t *code) { return g_driver.ls_getadcpga1(code); }
uint32_t ls_setadcoffset1(uint16_t code) { return g_driver.ls_setadcoffset1(code); }
uint32_t ls_getadcoffset1(uint16_t *code) { return g_driver.ls_getadcoffset1(code); }
uint32_t ls_getsensortype(uint16_t *type, uint16_t *pixels) { return g_driver.ls_getsensortype(type, pixels); }
uint32_t ls_getmcu2sensortype(uint16_t *type, uint8_t arg) { return g_driver.ls_getmcu2sensortype(type, arg); }
const char *ls_getsensorname(uint16_t type) { return g_driver.ls_getsensorname(type); }
uint16_t ls_getmcu1version(int32_t index) { return g_driver.ls_getmcu1version(index); }
uint32_t ls_getmcu2version(uint16_t *version, uint8_t arg) { return g_driver.ls_getmcu2version(version, arg); }
const char *ls_geterrorstring(uint32_t code) { return g_driver.ls_geterrorstring(code); }

}  // namespace UnitCameraDefs
