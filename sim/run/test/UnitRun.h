#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RunProcess.h"

namespace sim::run::test {

// A program of the build as it runs: behind the build's emulator, if any.
std::vector<std::string> builtProgram(const char* path);

// One `make run` in a run folder of its own: the launcher with the unit's
// program on the board its description gives (or the units of a rack, as its
// rack file gives them), the client in the client end of the network and the
// boards' commands, as a user has them. The programs and scripts are the
// build's (see CMakeLists.txt).
class UnitRun {
public:
    enum Kind { UNIT, RACK };

    // `description`: the board's description, or the rack file.
    explicit UnitRun(const std::string& description, Kind kind = UNIT);
    UnitRun(const UnitRun&) = delete;
    UnitRun& operator=(const UnitRun&) = delete;
    // Stops what still runs and removes the folder.
    ~UnitRun();

    const std::filesystem::path& folder() const { return folder_; }
    // Starts the launcher and waits until the network is made: false when it
    // is not, with the reason in what the launcher printed.
    bool start();
    bool noNetworkHere() const;
    RunProcess& launcher() { return *launcher_; }

    // `limit`: how long the client may run, beyond its own --timeout.
    RunResult client(const std::vector<std::string>& args,
                     std::chrono::seconds limit = std::chrono::seconds(30)) const;
    // The client with its own time-outs, as a user runs it.
    RunResult clientAsTyped(const std::vector<std::string>& args, std::chrono::seconds limit) const;
    // Asks again until the unit answers, within the time: it answers once its
    // start-up is through.
    RunResult clientOnceAnswered(const std::vector<std::string>& args,
                                 std::chrono::seconds within) const;
    // A board command through the control script, as a user gives it; in a
    // rack, to unit `unit`'s board.
    RunResult control(const std::string& command, int unit = 0) const;
    // A board command and the board's answer line (empty when none came); in
    // a rack, to unit `unit`'s board, whose name in the answer is left out
    // (an answer that names another unit is kept whole).
    std::string board(const std::string& command, int unit = 0) const;
    // Gives the command again until the answer holds `text` (the units find
    // each other, and tear down and rebuild their tables, in their own time),
    // within the time; the last answer.
    std::string boardUntil(const std::string& command, const std::string& text,
                           std::chrono::seconds within, int unit = 0) const;
    // Ctrl-C: the launcher's status when it ended within the time.
    std::optional<int> stop();
    // The unit's program as the launcher last started it, if it did; in a
    // rack, unit `unit`'s.
    std::optional<pid_t> unitProcess(int unit = 0) const;

private:
    std::map<std::string, std::string> environment() const;

    const Kind kind_;
    std::filesystem::path folder_;
    std::unique_ptr<RunProcess> launcher_;
};

}  // namespace sim::run::test
