# The program's benchmark; include()d from bench/CMakeLists.txt. Built with
# the project, never run by ctest; `make bench` runs it. It sits in bin/
# beside the simulated driver, which it binds by path as the program does,
# and links that same library for its sim_ control calls.
find_package(Threads REQUIRED)
qt_add_executable(bench_linecam
    ${CMAKE_CURRENT_LIST_DIR}/bench_linecam.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BarePairs.cpp ${CMAKE_CURRENT_LIST_DIR}/BarePairs.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartTap.h
    ${CMAKE_CURRENT_LIST_DIR}/Peer.cpp ${CMAKE_CURRENT_LIST_DIR}/Peer.h
    ${CMAKE_CURRENT_LIST_DIR}/Probes.cpp ${CMAKE_CURRENT_LIST_DIR}/Probes.h
    ${CMAKE_CURRENT_LIST_DIR}/ProcStat.cpp ${CMAKE_CURRENT_LIST_DIR}/ProcStat.h
    ${CMAKE_CURRENT_LIST_DIR}/Report.cpp ${CMAKE_CURRENT_LIST_DIR}/Report.h
    ${CMAKE_CURRENT_LIST_DIR}/Summary.h
    ${CMAKE_CURRENT_LIST_DIR}/WindowRun.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowRun.h)
target_link_libraries(bench_linecam PRIVATE linecam_core kelvo32 Threads::Threads)
set_target_properties(bench_linecam PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
