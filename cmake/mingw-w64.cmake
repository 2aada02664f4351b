# Shared part of the mingw-w64 toolchain files: Debian 12's cross compilers
# of the posix thread flavour (the simulated driver needs std::thread and
# std::condition_variable), and Wine to run what they build. The including
# file sets LINECAM_MINGW_TRIPLE and LINECAM_WINE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${LINECAM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LINECAM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LINECAM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LINECAM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test programs through it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${LINECAM_WINE})
