// What differs between the systems the program runs on, and nothing else:
// where the running executable is, whether a path is absolute and names a
// regular file, loading a library and finding its symbols, the system's
// error text, and the calling thread's priority. The C++ standard library
// and the system's headers only, no Qt: also built for the Windows checks.
//
// Paths and error texts stay in the system's own text type (NativeString:
// UTF-16 on Windows, bytes elsewhere) from where the system gives them to
// where it takes them back: no conversion on the way can fail or change a
// name. They are decoded only to be shown, by the caller.
#pragma once

#include <cstddef>
#include <string>

namespace Platform {

#if defined(_WIN32)
using NativeString = std::wstring;
inline constexpr wchar_t kSeparator = L'\\';
#else
using NativeString = std::string;
inline constexpr char kSeparator = '/';
#endif

// The folder of the running executable as the system names it
// (/proc/self/exe, GetModuleFileNameW), ending in kSeparator; empty when it
// cannot be found, with the reason in *why.
NativeString executableFolder(NativeString *why);

// Drive or UNC paths on Windows, a leading "/" elsewhere.
bool isAbsolutePath(const NativeString &path);
// The path exists and is neither a folder nor anything but a plain file.
bool isRegularFile(const NativeString &path);

// Loads the library at this absolute path, or returns null with the reason
// in *why: a relative path (the system would search the current directory
// and its library path for it, where a planted library could be picked up),
// no such regular file, a library of the other width than the program's
// (Windows: said in plain words, naming both widths), or the system's own
// refusal. The library's own dependencies are looked for beside it
// (Windows). Nothing loaded here is ever unloaded.
void *openLibrary(const NativeString &path, NativeString *why);
// The width (32 or 64) that a Windows image (.exe, .dll) is built for, read
// from the first bytes of its file; 0 when they are not such an image's
// header or end before its width. Any bytes may come: they are the file's.
int imageWidth(const unsigned char *bytes, size_t size);

// The symbol's address in a library from openLibrary, or null.
void *resolveSymbol(void *library, const char *name);

// Raises the calling thread to the system's highest normal priority
// (THREAD_PRIORITY_HIGHEST on Windows). On Linux normal threads share one
// priority, so it does nothing. Call on the thread itself, at its start.
void SetCurrentThreadHighestPriority();

}  // namespace Platform
