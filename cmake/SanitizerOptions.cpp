// Linked into every test program of the sanitized build, and the unit's.
//
// A thread ended by cancellation unwinds its stack without the sanitizer
// unpoisoning it; switching off the sanitizer's alternate signal stack keeps
// its thread clean-up from tripping over those frames.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
    return "use_sigaltstack=0:detect_leaks=1:strict_string_checks=1";
}
