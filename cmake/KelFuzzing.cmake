# The fuzz build: clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
# Every library of ours is compiled with coverage so the fuzzers are guided by
# the code they reach; only the fuzz programs (kel_add_fuzzer) and what they
# link are built, by the target `kel_fuzzers`.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KEL_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link)
add_custom_target(kel_fuzzers)
enable_testing()
