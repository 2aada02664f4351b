# 32-bit Windows: cmake --toolchain cmake/mingw-w64-i686.cmake ...
set(CMAKE_SYSTEM_PROCESSOR x86)
set(LINECAM_MINGW_TRIPLE i686-w64-mingw32)
set(LINECAM_WINE /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
