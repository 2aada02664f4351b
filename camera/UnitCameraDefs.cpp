#include "UnitCameraDefs.h"

#include "Platform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <type_traits>

namespace UnitCameraDefs {

namespace {

using Platform::NativeString;

// Paths and the system's reasons are decoded only here, to be shown.
#if defined(_WIN32)
QString shown(const NativeString &text) { return QString::fromStdWString(text); }
NativeString nativePath(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }
NativeString nativeName(const QString &name) { return name.toStdWString(); }
#else
QString shown(const NativeString &text) { return QFile::decodeName(QByteArray::fromStdString(text)); }
NativeString nativePath(const QString &path) { return QFile::encodeName(path).toStdString(); }
NativeString nativeName(const QString &name) { return QFile::encodeName(name).toStdString(); }
#endif

// Stand-ins while no library is bound: every operation fails with a code
// whose text is the load error, so the window reports it like any failure.
// The error is kept as shown; the stand-in's 8-bit copy is only for callers
// of the raw entry point.
QString g_loadError = QStringLiteral("driver library not loaded");
QByteArray g_loadErrorText = g_loadError.toLocal8Bit();

enum class Entry {
#define KELVO_ENTRY(result, name, params, args) name,
    KELVO_ENTRY_POINTS(KELVO_ENTRY)
#undef KELVO_ENTRY
};

// A stand-in's result: by its return type where that says enough, by name
// where it does not. It takes the stand-in's arguments and drops them, so
// that the stand-ins can keep the parameter names of the list.
template <Entry E, typename R, typename... Args> R notLoaded(Args...)
{
    if constexpr (E == Entry::ls_initialize)
        return 0;  // not initialised
    else if constexpr (E == Entry::ls_currentdeviceindex)
        return -1;  // none open
    else if constexpr (E == Entry::ls_waitforpipe)
        return WAIT_DEVICE_GONE;  // a reader must never spin on a missing library
    else if constexpr (E == Entry::ls_geterrorstring)
        return g_loadErrorText.constData();
    else if constexpr (std::is_same_v<R, const char *>)
        return "";
    else if constexpr (std::is_same_v<R, uint32_t>)
        return ERR_DRIVER_NOT_LOADED;
    else
        return 0;  // device counts and versions
}

#define KELVO_STUB(result, name, params, args) \
    result KELVO_CALL stub_##name params { return notLoaded<Entry::name, result> args; }
KELVO_ENTRY_POINTS(KELVO_STUB)
#undef KELVO_STUB

struct Driver {
#define KELVO_FIELD(result, name, params, args) name##_t name;
    KELVO_ENTRY_POINTS(KELVO_FIELD)
#undef KELVO_FIELD
};

constexpr Driver kStubs = {
#define KELVO_STUB_FIELD(result, name, params, args) stub_##name,
    KELVO_ENTRY_POINTS(KELVO_STUB_FIELD)
#undef KELVO_STUB_FIELD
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

bool loadLibrary(const NativeString &path)
{
    const QString name = shown(path);
    NativeString why;
    // Stays loaded for the program's life, also when refused below for a
    // missing entry point: its code may have run already.
    void *library = Platform::openLibrary(path, &why);
    if (!library)
        return fail(QStringLiteral("cannot load %1: %2").arg(name, shown(why)));

    Driver bound{};
    QStringList missing;
#define KELVO_RESOLVE(result, name, params, args)                                                  \
    bound.name = reinterpret_cast<name##_t>(Platform::resolveSymbol(library, #name));             \
    if (!bound.name)                                                                               \
        missing << QStringLiteral(#name);
    KELVO_ENTRY_POINTS(KELVO_RESOLVE)
#undef KELVO_RESOLVE

    if (!missing.isEmpty())
        return fail(QStringLiteral("cannot load %1: missing entry point %2").arg(name, missing.join(QStringLiteral(", "))));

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
    NativeString why;
    const NativeString folder = Platform::executableFolder(&why);
    if (folder.empty())
        return fail(QStringLiteral("cannot load %1: the program's folder is unknown (%2)").arg(driverFileName(), shown(why)));
    return loadLibrary(folder + nativeName(driverFileName()));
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

#define KELVO_FORWARD(result, name, params, args) \
    result name params { return g_driver.name args; }
KELVO_ENTRY_POINTS(KELVO_FORWARD)
#undef KELVO_FORWARD

}  // namespace UnitCameraDefs
