// A thread ended by cancellation unwinds its stack without the sanitizer
// unpoisoning it; switching off the sanitizer's alternate signal stack keeps
// its thread clean-up from tripping over those frames. Unused without it.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "use_sigaltstack=0"; }
