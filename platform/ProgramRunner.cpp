#include "platform/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {

constexpr auto pollInterval = std::chrono::milliseconds(5);

ProgramResult fromStatus(int status) {
    if (WIFSIGNALED(status)) return {ProgramResult::Outcome::Signalled, WTERMSIG(status)};
    return {ProgramResult::Outcome::Exited, WEXITSTATUS(status)};
}

// In the child, between fork and exec: only async-signal-safe calls. The child
// gets a process group of its own (so a time-out can end everything it
// started), default signal handling and nothing blocked. If exec fails its
// errno goes back through the pipe, which exec otherwise closes unwritten.
[[noreturn]] void execChild(const char* program, char* const* args, int errorPipe) {
    setpgid(0, 0);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(program, args);
    const int err = errno;
    ssize_t ignored = ::write(errorPipe, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

bool setCloseOnExec(int fd) {
    return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// The errno the child reported, 0 once exec succeeded, or nothing when the
// child reached neither by the deadline (a child forked from a process with
// threads can hang before exec under the user-mode emulator).
std::optional<int> execError(int readEnd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{readEnd, POLLIN, 0};
        const int n = ::poll(&ready, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (n > 0) break;
        if (n == 0 || errno != EINTR) return std::nullopt;
    }
    int err = 0;
    ssize_t n;
    do {
        n = ::read(readEnd, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

ProgramResult reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {ProgramResult::Outcome::Failed, errno};
    }
    return fromStatus(status);
}

// Ends the program and all it started (or the child, when it never got its
// own process group) once its time is up.
ProgramResult killed(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    reap(pid);
    return {ProgramResult::Outcome::TimedOut, 0};
}

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    if (argv.empty()) return {ProgramResult::Outcome::Failed, EINVAL};

    const std::string program = boardPath(argv[0]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int ends[2];
    if (::pipe(ends) != 0) return {ProgramResult::Outcome::Failed, errno};
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    if (!setCloseOnExec(ends[0]) || !setCloseOnExec(ends[1])) {
        return {ProgramResult::Outcome::Failed, errno};
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    const pid_t pid = fork();
    if (pid < 0) return {ProgramResult::Outcome::Failed, errno};
    if (pid == 0) execChild(program.c_str(), args.data(), writeEnd.get());

    writeEnd.reset();
    const std::optional<int> err = execError(readEnd.get(), deadline);
    if (!err) return killed(pid);
    if (*err != 0) {
        reap(pid);
        return {ProgramResult::Outcome::Failed, *err};
    }

    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return fromStatus(status);
        if (done < 0 && errno != EINTR) return {ProgramResult::Outcome::Failed, errno};
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pollInterval);
    }
    return killed(pid);
}

std::string describeOutcome(const ProgramResult& result, std::chrono::milliseconds limit) {
    switch (result.outcome) {
        case ProgramResult::Outcome::Exited:
            return "exited with status " + std::to_string(result.value);
        case ProgramResult::Outcome::Signalled:
            return "was ended by signal " + std::to_string(result.value);
        case ProgramResult::Outcome::TimedOut:
            return "did not end within " + std::to_string(limit.count()) + " ms and was killed";
        case ProgramResult::Outcome::Failed:
            break;
    }
    return std::string("could not be run: ") + std::strerror(result.value);
}

}  // namespace platform
