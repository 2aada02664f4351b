#include "Platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <cstddef>

namespace Platform {

namespace {

// Each char is converted on its own, which is right for ASCII only; text in another encoding would
// come out wrong where the native character is wide.
NativeString fromAscii(const char *text)
{
    NativeString native;
    for (; *text; ++text)
        native.push_back(static_cast<NativeString::value_type>(*text));
    return native;
}

// Little-endian fields of the image's header.
unsigned readWord(const unsigned char *at) { return unsigned(at[0]) | unsigned(at[1]) << 8; }
size_t readLong(const unsigned char *at) { return size_t(readWord(at)) | size_t(readWord(at + 2)) << 16; }

}  // namespace

int imageWidth(const unsigned char *bytes, size_t size)
{
    // "MZ", at 0x3C the offset of "PE\0\0", 20 bytes of file header after
    // it, then the optional header's magic: 0x10B for 32-bit, 0x20B for 64.
    constexpr size_t kHeaderOffset = 0x3C, kMagicAfterSignature = 24;
    if (!bytes || size < kHeaderOffset + 4 || bytes[0] != 'M' || bytes[1] != 'Z')
        return 0;
    const size_t signature = readLong(bytes + kHeaderOffset);
    if (signature > size || size - signature < kMagicAfterSignature + 2)
        return 0;
    const unsigned char *pe = bytes + signature;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return 0;
    switch (readWord(pe + kMagicAfterSignature)) {
    case 0x10B:
        return 32;
    case 0x20B:
        return 64;
    default:
        return 0;
    }
}

#if defined(_WIN32)

namespace {

NativeString lastSystemError()
{
    // Read before anything else, because later system calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    NativeString why = n ? NativeString(text, n) : L"unknown error " + std::to_wstring(code);
    LocalFree(text);
    // The system's texts end in a line break.
    why.erase(why.find_last_not_of(L" \t\r\n") + 1);
    return why;
}

NativeString executablePath(NativeString *why)
{
    NativeString buffer(MAX_PATH, L'\0');
    for (;;) {
        // A path that fits returns its length without the terminator, a cut one returns the full
        // buffer size, so only n below the size is complete.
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

}  // namespace

bool isAbsolutePath(const NativeString &path)
{
    // Takes "C:\x" and "\\server\share", but not "C:x" or "\x", which still depend on the current
    // directory or drive.
    return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           (path.size() > 1 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/'));
}

bool isRegularFile(const NativeString &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The width of the image in this file, or 0 when it cannot be told.
int fileImageWidth(const NativeString &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    // Every linker puts the header within the first few hundred bytes.
    unsigned char head[4096];
    DWORD got = 0;
    const BOOL read = ReadFile(file, head, DWORD(sizeof head), &got, nullptr);
    CloseHandle(file);
    return read ? imageWidth(head, got) : 0;
}

void *openAbsolute(const NativeString &path, NativeString *why)
{
    // The library's own dependencies are looked for beside it, not in the
    // current directory.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library)
        return reinterpret_cast<void *>(library);
    *why = lastSystemError();
    // The system only says "not a valid Win32 application": the user needs
    // to hear which width the library has and which the program needs.
    constexpr int own = int(sizeof(void *) * 8);
    const int width = fileImageWidth(path);
    if (width != 0 && width != own) {
        const std::wstring theirs = std::to_wstring(width), ours = std::to_wstring(own);
        *why = L"it is a " + theirs + L"-bit library and this program is " + ours + L"-bit; use the " + theirs +
               L"-bit program or a " + ours + L"-bit library";
    }
    return nullptr;
}

}  // namespace

void *resolveSymbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void SetCurrentThreadHighestPriority()
{
    // A thread left at normal priority still does its work, only with less
    // headroom: there is nothing to report.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

#else

namespace {

NativeString executablePath(NativeString *why)
{
#if defined(__linux__)
    NativeString buffer(256, '\0');
    for (;;) {
        // readlink adds no terminator and cuts silently, so a full buffer is ambiguous: a path of
        // exactly 256 bytes is read again with 512, then trimmed to 256.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            *why = std::strerror(errno);
            return {};
        }
        if (size_t(n) < buffer.size()) {
            buffer.resize(size_t(n));
            return buffer;
        }
        buffer.resize(2 * buffer.size());  // cut short: ask again with more room
    }
#else
    *why = "this system does not say where the program is";
    return {};
#endif
}

}  // namespace

bool isAbsolutePath(const NativeString &path) { return !path.empty() && path.front() == '/'; }

bool isRegularFile(const NativeString &path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

void *openAbsolute(const NativeString &path, NativeString *why)
{
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first
    // call.
    void *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror clears its message when read, so the one result is kept.
        const char *error = ::dlerror();
        *why = error ? error : "unknown error";
    }
    return library;
}

}  // namespace

void *resolveSymbol(void *library, const char *name) { return ::dlsym(library, name); }

// Normal threads share one priority here: only a real-time policy would
// rank this one above the others, and that needs privileges.
void SetCurrentThreadHighestPriority() {}

#endif

NativeString executableFolder(NativeString *why)
{
    NativeString failure;
    const NativeString program = executablePath(&failure);
    const size_t cut = program.find_last_of(kSeparator);
    // A failed lookup leaves program empty and lands here too; an empty failure means a path was
    // found but is not absolute.
    if (!isAbsolutePath(program) || cut == NativeString::npos) {
        *why = failure.empty() ? fromAscii("not an absolute path: ") + program : failure;
        return {};
    }
    // The separator stays: "/opt/app/bench" has cut 8 and gives "/opt/app/", ready for a file
    // name.
    return program.substr(0, cut + 1);
}

void *openLibrary(const NativeString &path, NativeString *why)
{
    // Checked first, since the system loader would look up a bare name in its own search path.
    if (!isAbsolutePath(path)) {
        *why = fromAscii("not an absolute path");
        return nullptr;
    }
    if (!isRegularFile(path)) {
        *why = fromAscii("file not found");
        return nullptr;
    }
    return openAbsolute(path, why);
}

}  // namespace Platform
