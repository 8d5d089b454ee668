#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// How a program started by runProgram ended.
struct ProgramResult {
    enum class Outcome {
        Exited,     // value: the exit code
        Signalled,  // value: the signal that ended it
        TimedOut,   // it outlived its limit and was killed with its process group
        Failed,     // value: the errno of the failed start or wait
    };
    Outcome outcome;
    int value;

    bool succeeded() const { return outcome == Outcome::Exited && value == 0; }
};

// Runs argv[0] (a board path) with the given arguments, without a shell, and
// waits at most `limit` of real time for it to end. No argument can change
// what is run: each element reaches the program as one argument.
ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// How a program run with `limit` ended, for a line after its name: "exited
// with status 2", "was ended by signal 9", "did not end within 60000 ms and
// was killed" or "could not be run: " and the system's error text.
std::string describeOutcome(const ProgramResult& result, std::chrono::milliseconds limit);

}  // namespace platform
