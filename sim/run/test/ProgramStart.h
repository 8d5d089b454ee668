#pragma once

#include <sys/types.h>

#include <chrono>

namespace sim::run::test {

// Forks a child that runs the program in a process group of its own, with
// standard input from /dev/null and standard output and error on `output`;
// its pid once it has reached exec (or failed to, exiting 126 or 127).
//
// A child forked from a process with other threads running under the
// user-mode emulator can, rarely, hang inside the emulator before it reaches
// exec. Such a child has done nothing yet: it is killed and the program
// started again, so a test never waits on a program that never began.
// Throws std::runtime_error when the program cannot be started at all.
pid_t startProgram(char* const* argv, char* const* envp, int output,
                   std::chrono::milliseconds startLimit = std::chrono::seconds(10));

}  // namespace sim::run::test
