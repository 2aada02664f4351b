#include "UnitCameraDefs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace UnitCameraDefs {

namespace {

// ---- the platform's side of loading, in its own path type -------------------
// A path stays in the form the operating system gave it (bytes here, UTF-16
// on Windows) from the executable's name to the library's open: no
// conversion on the way can fail or change it. It is decoded only to be shown.

#if defined(_WIN32)
using NativePath = std::wstring;
constexpr wchar_t kSeparator = L'\\';

QString shownPath(const NativePath &path) { return QString::fromStdWString(path); }
NativePath nativePath(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }
NativePath nativeName(const QString &name) { return name.toStdWString(); }

bool isAbsolutePath(const NativePath &path)
{
    return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           (path.size() > 1 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/'));
}

bool isFile(const NativePath &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

QString lastSystemError()
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, GetLastError(), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString why = n ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("unknown error");
    LocalFree(text);
    return why;
}

// The running executable's full name, or empty with the reason.
NativePath executablePath(QString *why)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) {
            *why = lastSystemError();
            return {};
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(2 * buffer.size());  // cut short: ask again with more room
    }
}

// The library stays loaded for the program's life, also when it is refused
// for a missing entry point: its code may have run already.
void *openLibrary(const NativePath &path, QString *why)
{
    // The library's own dependencies are looked for beside it, not in the
    // current directory.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library)
        *why = lastSystemError();
    return reinterpret_cast<void *>(library);
}

void *resolveSymbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
using NativePath = std::string;
constexpr char kSeparator = '/';

QString shownPath(const NativePath &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
NativePath nativePath(const QString &path) { return QFile::encodeName(path).toStdString(); }
NativePath nativeName(const QString &name) { return QFile::encodeName(name).toStdString(); }

bool isAbsolutePath(const NativePath &path) { return !path.empty() && path.front() == '/'; }

bool isFile(const NativePath &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

NativePath executablePath(QString *why)
{
#if defined(__linux__)
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
        if (size_t(n) < buffer.size()) {
            buffer.resize(size_t(n));
            return buffer;
        }
        buffer.resize(2 * buffer.size());  // cut short: ask again with more room
    }
#else
    *why = QStringLiteral("this system does not say where the program is");
    return {};
#endif
}

// The library stays loaded for the program's life, also when it is refused
// for a missing entry point: its code may have run already.
void *openLibrary(const NativePath &path, QString *why)
{
    void *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *error = ::dlerror();
        *why = error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown error");
    }
    return library;
}

void *resolveSymbol(void *library, const char *name) { return ::dlsym(library, name); }
#endif

// Stand-ins while no library is bound: every operation fails with a code
// whose text is the load error, so the window reports it like any failure.
// The error is kept as shown; the stand-in's 8-bit copy is only for callers
// of the raw entry point.
QString g_loadError = QStringLiteral("driver library not loaded");
QByteArray g_loadErrorText = g_loadError.toLocal8Bit();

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
const char *KELVO_CALL stub_geterrorstring(uint32_t) { return g_loadErrorText.constData(); }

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
    g_loadError = why;
    g_loadErrorText = why.toLocal8Bit();
    return false;
}

bool loadLibrary(const NativePath &path)
{
    const QString shown = shownPath(path);
    // A relative name would let the loader search the current directory and
    // the library path, where a planted library could be picked up.
    if (!isAbsolutePath(path))
        return fail(QStringLiteral("cannot load %1: not an absolute path").arg(shown));
    if (!isFile(path))
        return fail(QStringLiteral("cannot load %1: file not found").arg(shown));

    QString why;
    void *library = openLibrary(path, &why);
    if (!library)
        return fail(QStringLiteral("cannot load %1: %2").arg(shown, why));

    Driver bound{};
    QStringList missing;
#define KELVO_RESOLVE(name)                                                                    \
    bound.name = reinterpret_cast<name##_t>(resolveSymbol(library, #name));                   \
    if (!bound.name)                                                                           \
        missing << QStringLiteral(#name);
    KELVO_ENTRY_POINTS(KELVO_RESOLVE)
#undef KELVO_RESOLVE

    if (!missing.isEmpty())
        return fail(QStringLiteral("cannot load %1: missing entry point %2").arg(shown, missing.join(QStringLiteral(", "))));

    g_driver = bound;
    g_loaded = true;
    g_loadError.clear();
    g_loadErrorText.clear();
    return true;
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

bool loadDriverFile(const QString &absolutePath) { return loadLibrary(nativePath(absolutePath)); }

bool loadDriver()
{
    QString why;
    const NativePath program = executablePath(&why);
    const size_t cut = program.find_last_of(kSeparator);
    if (!isAbsolutePath(program) || cut == NativePath::npos) {
        if (why.isEmpty())
            why = QStringLiteral("not an absolute path: ") + shownPath(program);
        return fail(QStringLiteral("cannot load %1: the program's folder is unknown (%2)").arg(driverFileName(), why));
    }
    return loadLibrary(program.substr(0, cut + 1) + nativeName(driverFileName()));
}

bool driverLoaded() { return g_loaded; }

QString driverLoadError() { return g_loaded ? QString() : g_loadError; }

QString driverText(const char *text)
{
    if (!text)
        return QString();
    // Never read past the bound: a text may be huge or lack its end.
    const void *end = std::memchr(text, '\0', MAX_DRIVER_TEXT);
    const size_t length = end ? size_t(static_cast<const char *>(end) - text) : MAX_DRIVER_TEXT;
    return QString::fromLocal8Bit(text, qsizetype(length));
}

// The load error is taken as it was made, not through the stand-in's 8-bit copy.
QString errorText(uint32_t code) { return g_loaded ? driverText(ls_geterrorstring(code)) : g_loadError; }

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
