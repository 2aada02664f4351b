# The simulated driver's delivery benchmark; include()d from bench/CMakeLists.txt.
# Built with the project, never run by ctest:
#   build/bench/bench_simulator [seconds per run] [runs]
add_executable(bench_simulator ${CMAKE_CURRENT_LIST_DIR}/bench_simulator.cpp)
target_link_libraries(bench_simulator PRIVATE kelvo32)
set_target_properties(bench_simulator PROPERTIES
    AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
