# 32-bit Windows: cmake --toolchain cmake/mingw-w64-i686.cmake ...
set(CMAKE_SYSTEM_PROCESSOR x86)
set(LINECAM_MINGW_TRIPLE i686-w64-mingw32)
set(LINECAM_WINE /usr/lib/wine/wine)
# 32-bit x86 computes in the x87 unit's longer format by default, so a result
# depends on where the compiler spills a register: the simulated line a count
# off its AVX2 way, a fit's inverse off in its last digits. SSE2 keeps every
# step in the declared width (any processor that runs 32-bit Windows 8 or
# later has it), for the program, the simulated driver and the tests alike.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
