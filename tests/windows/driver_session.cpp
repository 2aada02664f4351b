// A short session with kelvo32.dll through the program's own interface header,
// run on Windows: the library is loaded by absolute path from this program's
// folder, every entry point is bound by name, and each one is called as the
// program uses them, with the program's own constants and value
// codes. Prints every fault and a last line "driver session: PASSED" or
// "... FAILED"; the exit code is 0 only when nothing failed.

#include "CameraCodes.h"
#include "kelvo32_abi.h"
#include "sim_control.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace UnitCameraDefs;

namespace {

enum EntryPoint : int {
#define KELVO_ENUM(result, name, params, args) ep_##name,
    KELVO_ENTRY_POINTS(KELVO_ENUM)
#undef KELVO_ENUM
        ENTRY_POINT_COUNT
};

constexpr std::array<const char *, ENTRY_POINT_COUNT> ENTRY_POINT_NAMES = {
#define KELVO_NAME(result, name, params, args) #name,
    KELVO_ENTRY_POINTS(KELVO_NAME)
#undef KELVO_NAME
};

struct Driver {
#define KELVO_FIELD(result, name, params, args) name##_t name = nullptr;
    KELVO_ENTRY_POINTS(KELVO_FIELD)
#undef KELVO_FIELD
    sim_unplug_t sim_unplug = nullptr;
};

Driver g_driver;  // written before the reader starts, read-only after
std::array<std::atomic<bool>, ENTRY_POINT_COUNT> g_called{};  // which entry points ran; set by either thread
std::mutex g_reportLock;  // guards stdout and g_failures; both threads report
int g_failures = 0;

void fail(const std::string &what)
{
    std::lock_guard lock(g_reportLock);
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
    ++g_failures;
}

bool check(bool ok, const std::string &what)
{
    if (!ok)
        fail(what);
    return ok;
}

void note(const std::string &what)
{
    std::lock_guard lock(g_reportLock);
    std::printf("  %s\n", what.c_str());
}

std::string text(const char *driverText) { return driverText ? driverText : ""; }

// A caller and a library that disagree on who removes the arguments leave the
// stack pointer off by their size after every call. The results still come
// back right; the damage shows later and by chance (a local read from the
// wrong place, a crash on return), so look at the stack pointer itself. The
// build stores outgoing arguments instead of pushing them, so the compiler's
// own code leaves it where it was.
template <typename Fn, typename... Args>
auto checkedCall(const char *name, Fn fn, Args... args)
{
    static_assert(!std::is_void_v<decltype(fn(args...))>);
#if defined(__i386__)
    uintptr_t before = 0;
    uintptr_t after = 0;
    asm volatile("movl %%esp, %0" : "=r"(before) : : "memory");
    const auto result = fn(args...);
    asm volatile("movl %%esp, %0" : "=r"(after) : : "memory");
    if (after != before) {
        // Put it back where this frame's code expects it, so that the report
        // and the rest of the session run on a sound stack.
        asm volatile("movl %0, %%esp" : : "r"(before) : "memory");
        fail(std::string(name) + " moved the stack pointer by " +
             std::to_string(static_cast<intptr_t>(after - before)) + " bytes (calling convention mismatch)");
    }
    return result;
#else
    (void)name;
    return fn(args...);
#endif
}

#define DRIVER(name, ...) (g_called[ep_##name] = true, checkedCall(#name, g_driver.name __VA_OPT__(, ) __VA_ARGS__))

std::wstring ownFolder()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            std::wstring full(path.data(), n);
            return full.substr(0, full.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

// Every name the library exports, from its export directory.
std::vector<std::string> exportedNames(HMODULE library)
{
    const auto *base = reinterpret_cast<const unsigned char *>(library);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (directory.Size == 0)
        return names;
    const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + directory.VirtualAddress);
    const auto *nameOffsets = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char *>(base + nameOffsets[i]));
    return names;
}

// The maker's names are plain on every platform: a stdcall decoration
// ("ls_initialize@20") left in the table is the build's mistake.
void checkExports(HMODULE library)
{
    const std::vector<std::string> names = exportedNames(library);
    int entryPoints = 0;
    for (const std::string &name : names) {
        check(name.find('@') == std::string::npos, "decorated export " + name);
        entryPoints += std::count(ENTRY_POINT_NAMES.begin(), ENTRY_POINT_NAMES.end(), name);
    }
    check(entryPoints == ENTRY_POINT_COUNT, std::to_string(entryPoints) + " of the entry points are exported");
    note(std::to_string(names.size()) + " exports, " + std::to_string(entryPoints) + " of them entry points");
}

bool loadDriver()
{
    const std::string name = DLLName;
    const std::wstring path = ownFolder() + std::wstring(name.begin(), name.end());
    std::printf("loading %ls\n", path.c_str());
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library) {
        fail("LoadLibraryW failed, error " + std::to_string(GetLastError()));
        return false;
    }
    checkExports(library);
    // FARPROC goes through the generic function pointer type, which may be
    // cast to any other without a warning.
    using AnyFunction = void (*)();
    bool complete = true;
#define KELVO_RESOLVE(name)                                                                                          \
    g_driver.name = reinterpret_cast<name##_t>(reinterpret_cast<AnyFunction>(GetProcAddress(library, #name)));       \
    complete = check(g_driver.name != nullptr, "no entry point named " #name) && complete;
#define KELVO_RESOLVE_ENTRY(result, name, params, args) KELVO_RESOLVE(name)
    KELVO_ENTRY_POINTS(KELVO_RESOLVE_ENTRY)
    KELVO_RESOLVE(sim_unplug)
#undef KELVO_RESOLVE_ENTRY
#undef KELVO_RESOLVE
    return complete;
}

void showDevices()
{
    const int32_t count = DRIVER(ls_enumdevices);
    check(count > 0, "ls_enumdevices found no device");
    for (int32_t i = 0; i < count; ++i) {
        const std::string product = text(DRIVER(ls_getproductname, i));
        const std::string serial = text(DRIVER(ls_getserialnumber, i));
        check(!product.empty(), "device " + std::to_string(i) + " has no product name");
        check(!serial.empty(), "device " + std::to_string(i) + " has no serial number");
        note("device " + std::to_string(i) + ": " + product + ", " + serial);
    }
}

void showInfo()
{
    uint16_t type = 0;
    uint16_t pixels = 0;
    check(DRIVER(ls_getsensortype, &type, &pixels) == RET_OK, "ls_getsensortype failed");
    check(pixels == NUMBER_OF_PIXELS, "sensor has " + std::to_string(pixels) + " pixels");
    uint16_t type2 = 0;
    check(DRIVER(ls_getmcu2sensortype, &type2, DEVICE_ARG) == RET_OK, "ls_getmcu2sensortype failed");
    check(type2 == type, "the two controllers report different sensor types");
    const std::string sensor = text(DRIVER(ls_getsensorname, type));
    const int32_t index = DRIVER(ls_currentdeviceindex);
    const uint16_t mcu1 = DRIVER(ls_getmcu1version, index);
    uint16_t mcu2 = 0;
    check(DRIVER(ls_getmcu2version, &mcu2, DEVICE_ARG) == RET_OK, "ls_getmcu2version failed");
    check(mcu1 != 0 && mcu2 != 0, "a controller version reads 0");
    char versions[64];
    std::snprintf(versions, sizeof versions, "controllers %04X and %04X", unsigned(mcu1), unsigned(mcu2));
    note("sensor " + sensor + ", " + std::to_string(pixels) + " pixels; " + versions);
}

// Each setting written with the program's value code and read back through it.
void applySettings()
{
    for (int index : {MODE_ONE_SHOT, MODE_FREE_RUNNING}) {
        check(DRIVER(ls_setmode, modeByteFromIndex(index), DEVICE_ARG) == RET_OK, "ls_setmode failed");
        uint8_t mode = 0xFF;
        check(DRIVER(ls_getmode, &mode, DEVICE_ARG) == RET_OK && modeIndexFromByte(mode) == index,
              "mode " + std::string(MODE_ENTRIES[size_t(index)]) + " reads back as " + std::to_string(mode));
    }

    constexpr uint32_t exposure = 5000;  // microseconds: 200 lines a second
    check(DRIVER(ls_setinttime, exposure, DEVICE_ARG) == RET_OK, "ls_setinttime failed");
    uint32_t readExposure = 0;
    check(DRIVER(ls_getinttime, &readExposure, DEVICE_ARG) == RET_OK && readExposure == exposure,
          "exposure reads back as " + std::to_string(readExposure));

    constexpr int fourVolts = 1;
    check(DRIVER(ls_setadcconfig, fullScaleWordFromIndex(fourVolts)) == RET_OK, "ls_setadcconfig failed");
    uint16_t word = 0;
    check(DRIVER(ls_getadcconfig, &word) == RET_OK && fullScaleIndexFromWord(word) == fourVolts,
          "full scale reads back as word " + std::to_string(word));

    constexpr uint16_t gainCode = 40;
    check(DRIVER(ls_setadcpga1, gainCode) == RET_OK, "ls_setadcpga1 failed");
    uint16_t readGain = 0;
    check(DRIVER(ls_getadcpga1, &readGain) == RET_OK && readGain == gainCode,
          "gain code reads back as " + std::to_string(readGain));

    constexpr int offsetPosition = -40;
    check(DRIVER(ls_setadcoffset1, offsetCodeFromPosition(offsetPosition)) == RET_OK, "ls_setadcoffset1 failed");
    uint16_t offsetCode = 0;
    check(DRIVER(ls_getadcoffset1, &offsetCode) == RET_OK && offsetPositionFromCode(offsetCode) == offsetPosition,
          "offset reads back as code " + std::to_string(offsetCode));

    char summary[96];
    std::snprintf(summary, sizeof summary, "settings: %s, %u us, %s, %.4f V/V, %.1f mV",
                  MODE_ENTRIES[MODE_FREE_RUNNING], unsigned(readExposure),
                  FULL_SCALE_ENTRIES[size_t(fullScaleIndexFromWord(word))],
                  double(gainFromCameraCode(readGain)), double(offsetMillivolts(offsetPositionFromCode(offsetCode))));
    note(summary);
}

// The frame worker's loop, checking each line as it comes.
struct Reader {
    uint32_t lines = 0;
    uint32_t lastWait = 0;

    void run()
    {
        std::vector<uint16_t> line(PACKET_LENGTH / sizeof(uint16_t));
        std::vector<uint16_t> previous;
        for (;;) {
            uint32_t bytes = 0;
            if (DRIVER(ls_getpipe, line.data(), PACKET_LENGTH, &bytes) == RET_OK) {
                const std::string which = "line " + std::to_string(lines);
                check(bytes == PACKET_LENGTH, which + " has " + std::to_string(bytes) + " bytes");
                const auto [low, high] = std::minmax_element(line.begin(), line.end());
                check(*low < *high, which + " is flat at " + std::to_string(*low));
                check(previous != line, which + " repeats the line before it");
                previous = line;
                ++lines;
            } else if ((lastWait = DRIVER(ls_waitforpipe, _1s)) == WAIT_DEVICE_GONE) {
                return;
            }
        }
    }
};

void stream()
{
    check(DRIVER(ls_setstate, STATE_RUNNING, DEVICE_ARG) == RET_OK, "ls_setstate failed");
    uint8_t state = STATE_STOPPED;
    check(DRIVER(ls_getstate, &state, DEVICE_ARG) == RET_OK && state == STATE_RUNNING,
          "state reads back as " + std::to_string(state));

    Reader reader;
    std::thread worker([&reader] { reader.run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(_1s));
    // Pulling the cable must end the reader's wait with "device gone"; should
    // it fail, a close ends the reader instead of leaving it waiting.
    if (!check(checkedCall("sim_unplug", g_driver.sim_unplug) == SIM_OK, "sim_unplug failed"))
        DRIVER(ls_closedevice);
    worker.join();

    check(reader.lastWait == WAIT_DEVICE_GONE, "the reader's wait ended with " + std::to_string(reader.lastWait));
    check(reader.lines >= 2, "only " + std::to_string(reader.lines) + " lines in a second");
    note(std::to_string(reader.lines) + " lines in a second; the unplug ended the wait with " +
         std::to_string(reader.lastWait) + " (" + text(DRIVER(ls_geterrorstring, reader.lastWait)) + ")");
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("driver session, %d-bit\n", int(sizeof(void *) * 8));
    if (loadDriver()) {
        check(DRIVER(ls_initialize, _32MB, PACKET_LENGTH, INIT_ARG3, INIT_ARG4, APPLICATION_ID) != 0,
              "ls_initialize failed");
        showDevices();
        const uint32_t opened = DRIVER(ls_opendevicebyindex, 0);
        if (opened != RET_OK) {
            fail("ls_opendevicebyindex failed: " + text(DRIVER(ls_geterrorstring, opened)));
        } else {
            check(DRIVER(ls_currentdeviceindex) == 0, "the open device is not device 0");
            showInfo();
            applySettings();
            stream();
            check(DRIVER(ls_closedevice) == RET_OK, "ls_closedevice failed");
            check(DRIVER(ls_currentdeviceindex) == -1, "a device is still open after closing");
        }
        for (int i = 0; i < ENTRY_POINT_COUNT; ++i)
            check(g_called[size_t(i)], std::string(ENTRY_POINT_NAMES[size_t(i)]) + " was never called");
    }
    std::printf("driver session: %s\n", g_failures == 0 ? "PASSED" : "FAILED");
    return g_failures == 0 ? 0 : 1;
}
