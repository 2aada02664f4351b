# The simulated driver library's test; include()d from tests/CMakeLists.txt.
# It links the library directly and calls its entry points and sim_ control
# interface; labelled "threading" so that it also runs under ThreadSanitizer.
add_executable(tst_simulator ${CMAKE_CURRENT_LIST_DIR}/tst_simulator.cpp)
target_link_libraries(tst_simulator PRIVATE kelvo32 Qt6::Test)
set_target_properties(tst_simulator PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME tst_simulator COMMAND tst_simulator)
set_tests_properties(tst_simulator PROPERTIES LABELS "threading" TIMEOUT 300)
if(WIN32)
    # The library is built into bin/, away from the tests.
    set_tests_properties(tst_simulator PROPERTIES
        ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:$<TARGET_FILE_DIR:kelvo32>")
endif()
