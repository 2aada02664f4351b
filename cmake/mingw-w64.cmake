# Shared part of the mingw-w64 toolchain files: Debian 12's cross compilers
# of the posix thread flavour (the simulated driver needs std::thread and
# std::condition_variable), and Wine to run what they build. The including
# file sets LINECAM_MINGW_TRIPLE and LINECAM_WINE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${LINECAM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LINECAM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LINECAM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LINECAM_MINGW_TRIPLE})
# Qt for Windows (tools/windows/qt-windows.sh --prefix win32|win64), when the build
# wants it: its libraries are the target's, its tools the host's.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINECAM_QT_PREFIX)
if(LINECAM_QT_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${LINECAM_QT_PREFIX})
    set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools the build runs")
    file(GLOB linecam_host_qt /usr/lib/*-linux-gnu/cmake/Qt6/Qt6Config.cmake)
    list(GET linecam_host_qt 0 linecam_host_qt)
    cmake_path(GET linecam_host_qt PARENT_PATH linecam_host_qt)
    cmake_path(GET linecam_host_qt PARENT_PATH linecam_host_qt)
    set(QT_HOST_PATH_CMAKE_DIR ${linecam_host_qt} CACHE PATH "The host Qt's CMake packages")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test programs through it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${LINECAM_WINE})
