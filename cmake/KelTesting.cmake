# kel_add_sanitizer_options(<program>)
# The sanitizers' default options of this project, for a program of a
# sanitized build (the tests, the benchmarks and the unit's own program).
function(kel_add_sanitizer_options name)
    if(KEL_SANITIZE)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerOptions.cpp)
    endif()
    if(KEL_TSAN)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/ThreadSanitizerOptions.cpp)
    endif()
endfunction()

# kel_add_test(<name> SOURCES <files...> LIBS <targets...> [PROPERTIES <ctest properties...>])
# One GoogleTest program; each of its tests becomes a CTest test, run in its
# own process so singletons start fresh.
function(kel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kel_add_sanitizer_options(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${ARG_PROPERTIES})
endfunction()

# kel_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program of the host build, run by hand, not a test.
function(kel_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(${name} ${ARG_SOURCES})
        kel_add_sanitizer_options(${name})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    endif()
endfunction()

# kel_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer program of the fuzz build (KEL_FUZZ=ON, clang; see KelFuzzing.cmake),
# and a CTest test that runs it for $KEL_FUZZ_SECONDS (3 unless set). Elsewhere
# nothing is built. Inputs that fail are written to the build's fuzz-artifacts/.
function(kel_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT KEL_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(kel_fuzzers ${name})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    add_test(NAME ${name}
             COMMAND sh -c "exec \"$0\" -max_total_time=\${KEL_FUZZ_SECONDS:-3} -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}-"
                     $<TARGET_FILE:${name}>)
endfunction()
