# 64-bit Windows: cmake --toolchain cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(LINECAM_MINGW_TRIPLE x86_64-w64-mingw32)
set(LINECAM_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
