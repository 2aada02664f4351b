# The misbehaving-driver benchmark; include()d from bench/CMakeLists.txt. It
# runs on the tests' scriptable fake driver, so it exists only with the tests.
if(TARGET kelvo32fake)
    qt_add_executable(bench_untrusted ${CMAKE_CURRENT_LIST_DIR}/bench_untrusted.cpp)
    target_link_libraries(bench_untrusted PRIVATE linecam_core kelvo32fake)
    target_compile_definitions(bench_untrusted PRIVATE LINECAM_FAKE_DRIVER="$<TARGET_FILE:kelvo32fake>")
    set_target_properties(bench_untrusted PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
