// The loader's Windows side (camera/Platform), run on Windows. The program
// copies itself into folders whose names are not ASCII and runs each copy
// with a working directory that holds a planted kelvo32.dll. Each copy must
// find its folder as the system names it, load the kelvo32.dll beside it by
// absolute path (or, with none beside it, load nothing; with the other
// width's beside it, refuse it naming both widths), refuse relative paths,
// never load the planted library, and raise its thread's priority. The
// reading of an image's width from its header gets odd headers too.
// Prints every fault and a last line "loader: PASSED" or "... FAILED"; the
// exit code is 0 only when nothing failed.

#include "CameraCodes.h"
#include "Platform.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

using Platform::NativeString;

namespace {

// A copy finds its task in these; the program run by the test has neither.
constexpr const wchar_t *kFolderVariable = L"LOADER_CHECK_FOLDER";
constexpr const wchar_t *kLibraryVariable = L"LOADER_CHECK_LIBRARY";

constexpr const wchar_t *kPlantedFile = L"planted_kelvo32.dll";
// The simulated driver built for the other width, in a folder of its own.
constexpr const wchar_t *kOtherWidthFolder = L"other-width\\";
constexpr const char *kPlantedMark = "planted_library";  // exported by the planted library only
constexpr const char *kDriverMark = "sim_reset";         // exported by the simulated driver only

int g_failures = 0;

// Reports go out as UTF-8: the console's code page may lack the folders' letters.
std::string utf8(const std::wstring &text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

bool check(bool ok, const std::wstring &what)
{
    if (!ok) {
        std::printf("FAIL: %s\n", utf8(what).c_str());
        ++g_failures;
    }
    return ok;
}

NativeString widened(const char *ascii) { return NativeString(ascii, ascii + std::char_traits<char>::length(ascii)); }

NativeString driverFile() { return widened(UnitCameraDefs::DLLName); }

std::wstring variable(const wchar_t *name)
{
    wchar_t value[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
    return n > 0 && n < std::size(value) ? std::wstring(value, n) : std::wstring();
}

NativeString moduleFile(HMODULE module)
{
    wchar_t name[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(module, name, DWORD(std::size(name)));
    return NativeString(name, n < std::size(name) ? n : 0);
}

// ---- in a copy -------------------------------------------------------------

void checkOwnFolder(const NativeString &folder, const NativeString &expected)
{
    check(folder == expected, L"own folder found as \"" + folder + L"\", not \"" + expected + L"\"");
}

enum class Beside { None, OwnWidth, OtherWidth };

constexpr int kOwnWidth = int(sizeof(void *) * 8);
constexpr int kOtherWidth = kOwnWidth == 32 ? 64 : 32;

void checkLibraryBeside(const NativeString &folder, Beside beside)
{
    const NativeString path = folder + driverFile();
    NativeString why;
    void *library = Platform::openLibrary(path, &why);
    if (beside == Beside::None) {
        check(!library, L"loaded " + path + L", which does not exist");
        check(why == L"file not found", L"missing library refused with \"" + why + L"\"");
        return;
    }
    if (beside == Beside::OtherWidth) {
        const std::wstring expected = L"it is a " + std::to_wstring(kOtherWidth) + L"-bit library and this program is " +
                                      std::to_wstring(kOwnWidth) + L"-bit; use the " + std::to_wstring(kOtherWidth) +
                                      L"-bit program or a " + std::to_wstring(kOwnWidth) + L"-bit library";
        check(!library, L"loaded " + path + L", which has the other width");
        check(why == expected, L"the other width's library refused with \"" + why + L"\", not \"" + expected + L"\"");
        return;
    }
    if (!check(library != nullptr, L"cannot load " + path + L": " + why))
        return;
    const NativeString loaded = moduleFile(static_cast<HMODULE>(library));
    check(loaded == path, L"asked for " + path + L", the system loaded " + loaded);
    check(Platform::resolveSymbol(library, kDriverMark) != nullptr, L"the library beside the program is not the driver");
    check(Platform::resolveSymbol(library, kPlantedMark) == nullptr, L"the planted library was loaded");
    check(Platform::resolveSymbol(library, "ls_enumdevices") != nullptr, L"ls_enumdevices not found in the driver");
}

void checkRefusals(const NativeString &folder)
{
    struct Case {
        NativeString path;
        const wchar_t *reason;
    };
    const Case cases[] = {
        {driverFile(), L"not an absolute path"},
        {L".\\" + driverFile(), L"not an absolute path"},
        {L"\\" + driverFile(), L"not an absolute path"},    // the current drive's root
        {L"C:" + driverFile(), L"not an absolute path"},    // the current folder on drive C
        {L"", L"not an absolute path"},
        {folder + L"missing.dll", L"file not found"},
        {folder.substr(0, folder.size() - 1), L"file not found"},  // the folder itself
    };
    for (const Case &c : cases) {
        NativeString why;
        void *library = Platform::openLibrary(c.path, &why);
        check(!library, L"loaded \"" + c.path + L"\"");
        check(why == c.reason, L"\"" + c.path + L"\" refused with \"" + why + L"\", not \"" + c.reason + L"\"");
    }
}

void checkPriority()
{
    int priority = THREAD_PRIORITY_ERROR_RETURN;
    std::thread worker([&priority] {
        Platform::SetCurrentThreadHighestPriority();
        priority = GetThreadPriority(GetCurrentThread());
    });
    worker.join();
    check(priority == THREAD_PRIORITY_HIGHEST, L"thread priority " + std::to_wstring(priority) + L" after raising it");
}

const char *besideText(Beside beside)
{
    switch (beside) {
    case Beside::None:
        return "no driver beside it";
    case Beside::OwnWidth:
        return "driver beside it";
    case Beside::OtherWidth:
        return "the other width's driver beside it";
    }
    return "?";
}

int runCopy(const NativeString &expectedFolder, Beside beside)
{
    NativeString why;
    const NativeString folder = Platform::executableFolder(&why);
    std::printf("  copy in %s, %s\n", utf8(folder).c_str(), besideText(beside));
    if (!check(!folder.empty(), L"own folder unknown: " + why))
        return 1;
    checkOwnFolder(folder, expectedFolder);
    checkLibraryBeside(folder, beside);
    checkRefusals(folder);
    checkPriority();

    // Whatever was refused or loaded, nothing came from the working directory.
    wchar_t workingDir[MAX_PATH * 2];
    const DWORD n = GetCurrentDirectoryW(DWORD(std::size(workingDir)), workingDir);
    const NativeString planted = NativeString(workingDir, n) + L"\\" + driverFile();
    check(GetModuleHandleW(planted.c_str()) == nullptr, L"the planted " + planted + L" is loaded");
    return g_failures == 0 ? 0 : 1;
}

// ---- in the program the test runs --------------------------------------------

// A header as a linker writes it: "MZ", the offset of "PE\0\0" at 0x3C, the
// optional header's magic 24 bytes after the signature.
std::string peHeader(unsigned offset, unsigned magic, size_t size)
{
    std::string bytes(size, '\0');
    auto put = [&bytes](size_t at, unsigned value, int count) {
        for (int i = 0; i < count && at + size_t(i) < bytes.size(); ++i)
            bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    put(0, 'M' | 'Z' << 8, 2);
    put(0x3C, offset, 4);
    put(offset, 'P' | 'E' << 8, 4);
    put(offset + 24, magic, 2);
    return bytes;
}

// The first bytes of the file, where its header is.
std::string fileHead(const NativeString &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string head(4096, '\0');
    DWORD got = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, head.data(), DWORD(head.size()), &got, nullptr);
        CloseHandle(file);
    }
    head.resize(got);
    return head;
}

void checkImageWidths(const NativeString &bin, const NativeString &self)
{
    struct Case {
        const wchar_t *what;
        std::string bytes;
        int width;
    };
    std::string badSignature = peHeader(0x80, 0x20B, 512);
    badSignature[0x81] = 'X';
    std::string badStart = peHeader(0x80, 0x10B, 512);
    badStart[0] = 'Z';
    const Case cases[] = {
        {L"this program", fileHead(self), kOwnWidth},
        {L"the driver beside it", fileHead(bin + driverFile()), kOwnWidth},
        {L"the other width's driver", fileHead(bin + kOtherWidthFolder + driverFile()), kOtherWidth},
        {L"32-bit header", peHeader(0x80, 0x10B, 512), 32},
        {L"64-bit header", peHeader(0x80, 0x20B, 512), 64},
        {L"header ending just after the magic", peHeader(0x80, 0x20B, 0x80 + 26), 64},
        {L"header ending inside the magic", peHeader(0x80, 0x20B, 0x80 + 25), 0},
        {L"signature beyond the bytes", peHeader(0x1000, 0x20B, 512), 0},
        {L"signature offset near the end of the range", peHeader(0xFFFFFFF0u, 0x20B, 512), 0},
        {L"signature offset pointing at itself", peHeader(0x3C, 0x20B, 512), 0},
        {L"no PE signature", badSignature, 0},
        {L"no MZ", badStart, 0},
        {L"a ROM image's magic", peHeader(0x80, 0x107, 512), 0},
        {L"only MZ", std::string("MZ"), 0},
        {L"empty", std::string(), 0},
        {L"text", std::string(512, 'M'), 0},
    };
    for (const Case &c : cases) {
        const int width = Platform::imageWidth(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size());
        check(width == c.width, std::wstring(c.what) + L": width " + std::to_wstring(width) + L", not " +
                                    std::to_wstring(c.width));
    }
    check(Platform::imageWidth(nullptr, 4096) == 0, L"no bytes: a width");
}

bool copyFile(const NativeString &from, const NativeString &to)
{
    return check(CopyFileW(from.c_str(), to.c_str(), FALSE) != 0,
                 L"cannot copy " + from + L" to " + to + L", error " + std::to_wstring(GetLastError()));
}

bool makeFolder(const NativeString &folder)
{
    return check(CreateDirectoryW(folder.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS,
                 L"cannot create " + folder + L", error " + std::to_wstring(GetLastError()));
}

// Runs the copy of this program in `folder` from `workingDir`; its exit code,
// or -1 when it did not run.
DWORD runIn(const NativeString &program, const NativeString &workingDir)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!check(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              workingDir.c_str(), &startup, &process) != 0,
               L"cannot run " + program + L", error " + std::to_wstring(GetLastError())))
        return DWORD(-1);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

int runAll()
{
    NativeString why;
    const NativeString bin = Platform::executableFolder(&why);
    if (!check(!bin.empty(), L"own folder unknown: " + why))
        return 1;
    const NativeString self = moduleFile(nullptr);
    const NativeString program = self.substr(self.find_last_of(L'\\') + 1);
    checkImageWidths(bin, self);

    // The planted library waits in the working directory under the driver's name.
    const NativeString root = bin + L"loader-check\\";
    const NativeString workingDir = root + L"cwd";
    if (!makeFolder(root) || !makeFolder(workingDir) ||
        !copyFile(bin + kPlantedFile, workingDir + L"\\" + driverFile()))
        return 1;

    struct Run {
        const wchar_t *folder;
        Beside beside;
    };
    const Run runs[] = {
        {L"Pr\u00fcfstand \u00e9 \u6f22\u5b57", Beside::OwnWidth},          // Latin letters with accents, CJK
        {L"Kamera \u00d8st \u6e2c\u5b9a", Beside::None},                      // the same sorts
        {L"\u041a\u0430\u043c\u0435\u0440\u0430 \u03a9", Beside::OwnWidth},   // Cyrillic, Greek
        {L"Breite \u00e4ndert \u5e45", Beside::OtherWidth},                   // the user's wrong setup
    };
    for (const Run &run : runs) {
        const NativeString folder = root + run.folder + L"\\";
        if (!makeFolder(folder) || !copyFile(self, folder + program))
            continue;
        const NativeString beside = folder + driverFile();
        if (run.beside == Beside::None) {
            DeleteFileW(beside.c_str());
        } else {
            const NativeString from = run.beside == Beside::OwnWidth ? bin : bin + kOtherWidthFolder;
            if (!copyFile(from + driverFile(), beside))
                continue;
        }
        SetEnvironmentVariableW(kFolderVariable, folder.c_str());
        SetEnvironmentVariableW(kLibraryVariable, std::to_wstring(int(run.beside)).c_str());
        const DWORD code = runIn(folder + program, workingDir);
        check(code == 0, L"the copy in " + folder + L" ended with " + std::to_wstring(code));
    }
    return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::wstring folder = variable(kFolderVariable);
    if (!folder.empty())
        return runCopy(folder, Beside(std::stoi(L"0" + variable(kLibraryVariable))));

    std::printf("loader, %d-bit\n", int(sizeof(void *) * 8));
    const int result = runAll();
    std::printf("loader: %s\n", result == 0 ? "PASSED" : "FAILED");
    return result;
}
