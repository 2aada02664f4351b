# The value-code tests; include()d from tests/CMakeLists.txt after linecam_core exists.

foreach(name tst_cameradefs tst_exposureproperty)
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE linecam_core Qt6::Test)
    set_target_properties(${name} PROPERTIES
        AUTOMOC ON
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
endforeach()
target_sources(tst_exposureproperty PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exposure_reference.h)

# libFuzzer needs clang; build it in a build directory of its own:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DLINECAM_FUZZ=ON
#   cmake --build build-fuzz --target fuzz_exposure
option(LINECAM_FUZZ "Build the libFuzzer target for the exposure text (clang only)" OFF)
if(LINECAM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "LINECAM_FUZZ needs clang (CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
    endif()
    set(fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

    # Coverage feedback must come from the code under test, which lives in
    # linecam_core: instrument that one file, and have whatever links the
    # library bring the sanitizer runtimes along.
    cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH fuzz_source_root)
    set_source_files_properties(${fuzz_source_root}/camera/ValueCodes.cpp
        TARGET_DIRECTORY linecam_core
        PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link;${fuzz_sanitizers}")
    target_link_options(linecam_core INTERFACE -fsanitize=address,undefined)

    add_executable(fuzz_exposure ${CMAKE_CURRENT_LIST_DIR}/fuzz_exposure.cpp ${CMAKE_CURRENT_LIST_DIR}/exposure_reference.h)
    target_link_libraries(fuzz_exposure PRIVATE linecam_core Qt6::Core)
    target_compile_options(fuzz_exposure PRIVATE -fsanitize=fuzzer ${fuzz_sanitizers})
    target_link_options(fuzz_exposure PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(fuzz_exposure PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
