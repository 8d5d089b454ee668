// Linked into every test program of the ThreadSanitizer build, and the unit's.
//
// Deadlock reports name where both locks were taken.
//
// The application's lock is error-checking: an unlock by a thread that does
// not hold it is refused, which is defined, and its test does so on purpose.
// The sanitizer does not model error-checking mutexes and reports the attempt
// before the mutex refuses it, so that test file alone is exempt from mutex
// misuse reports (data races in it are still reported).
extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_options() {
    return "second_deadlock_stack=1";
}

extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "mutex:comms/test/MutexObjectTest.cpp\n";
}
