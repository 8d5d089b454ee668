/*
 * Runs a program through platform::runProgram and turns its outcome into one integer laid out like
 * a wait status. A timeout is reported as if SIGKILL had ended the program, and -1 is kept for a
 * program that could not be started.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/KelApp.h"
#include "diag/DebugLog.h"
#include "platform/ProgramRunner.h"

namespace {

// The wait status of a program that ended by itself: exit code in the second
// byte, or the signal that ended it.
int waitStatus(const platform::ProgramResult& result) {
    // Signal 15 gives 15, while exit code 3 gives 0x300, or 768, so the two cannot be confused.
    if (result.outcome == platform::ProgramResult::Outcome::Signalled) return result.value & 0x7F;
    return (result.value & 0xFF) << 8;
}

}  // namespace

int KelApp::makeSystemCall(const std::string& path, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds limit) {
    DebugLog(DebugLog::ALWAYS) << "KelApp::makeSystemCall  -  start of FORK process";
    // The path doubles as argv[0]; the caller's arguments follow it.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const platform::ProgramResult result = platform::runProgram(argv, limit);

    int status = 0;
    switch (result.outcome) {
        case platform::ProgramResult::Outcome::Failed: {
            // The error number comes back in the result, so it is put into errno for perror to
            // print its text.
            errno = result.value;
            std::perror("KelApp::makeSystemCall  -  ");
            // Gives null for a number it does not know, hence the "?" below.
            const char* name = strerrorname_np(result.value);
            DebugLog(DebugLog::ALWAYS)
                << (name != nullptr ? name : "?") << " errno == 0x" << std::hex << result.value;
            return -1;
        }
        case platform::ProgramResult::Outcome::TimedOut:
            DebugLog(DebugLog::ALWAYS)
                << "KelApp::makeSystemCall  -  time limit passed, program killed";
            status = SIGKILL;
            break;
        case platform::ProgramResult::Outcome::Exited:
        case platform::ProgramResult::Outcome::Signalled:
            status = waitStatus(result);
            break;
    }
    DebugLog(DebugLog::ALWAYS) << "KelApp::makeSystemCall  -  child exit code = " << status;
    return status;
}
