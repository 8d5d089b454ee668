# kel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program; each of its tests becomes a CTest test, run in its
# own process so singletons start fresh.
function(kel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(KEL_SANITIZE)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/sim/SanitizerOptions.cpp)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
endfunction()
