#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "sim/run/StoppableThread.h"

namespace sim::run::test {

// A program run by a test in a process group of its own, its standard output
// and error gathered as they come, so the test waits for what it prints with
// a bound.
class RunProcess {
public:
    RunProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& environment);
    RunProcess(const RunProcess&) = delete;
    RunProcess& operator=(const RunProcess&) = delete;
    // A program still running is asked to stop (SIGTERM) and, when it does not
    // within a while, killed with its process group.
    ~RunProcess();

    // All it printed so far.
    std::string output() const;
    // The first position at or after `from` where `text` was printed, once
    // it was, within the time.
    std::optional<std::size_t> await(const std::string& text, std::size_t from,
                                     std::chrono::milliseconds timeout) const;
    void signal(int number) const;
    // The exit status once it ended within the time (-1: ended by a signal).
    std::optional<int> awaitExit(std::chrono::milliseconds timeout);
    // True once its output ended (it and all it started closed it) within the time.
    bool awaitOutputEnd(std::chrono::milliseconds timeout) const;

private:
    void gather();
    void reap();

    pid_t pid_ = -1;
    platform::UniqueFd outputRead_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::string output_;
    std::optional<int> status_;
    bool drained_ = false;  // its output ended
    std::thread waiter_;
    // Last, so that it ends before what it uses: whatever the program left
    // running may hold the output open, and the reader stops anyway.
    StoppableThread reader_;
};

// Runs a program to its end within the time (then kills it); its status
// (-1 when killed or ended by a signal) and everything it printed.
struct RunResult {
    int status;
    std::string output;
};
RunResult runToEnd(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& environment,
                   std::chrono::milliseconds timeout);
// Whether the program printed the text.
bool printed(const RunResult& result, const std::string& text);

}  // namespace sim::run::test
