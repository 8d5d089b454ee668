#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tools::test {

// How a program run ended and what it wrote.
struct ToolResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// One run of a program built with the tests (through the emulator the build
// runs its programs under, if any), in the board root as working directory and
// with KEL_BOARD_ROOT pointing at it. Its standard input stays open until
// finish, so a test can act while it runs.
class ToolProcess {
public:
    ToolProcess(const std::string& program, const std::vector<std::string>& args,
                const std::string& boardRoot);
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess();

    // Writes to its standard input.
    void send(const std::string& input);
    // Closes its standard input, waits for its end and collects its output.
    ToolResult finish();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
};

// Runs a program to its end with the given standard input.
ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& boardRoot, const std::string& input = "");

}  // namespace tools::test
