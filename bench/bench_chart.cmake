# The chart's redraw benchmark; include()d from bench/CMakeLists.txt. Built
# with the project, never run by ctest; `make bench` runs it offscreen.
qt_add_executable(bench_chart ${CMAKE_CURRENT_LIST_DIR}/bench_chart.cpp)
target_link_libraries(bench_chart PRIVATE linecam_core)
set_target_properties(bench_chart PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
