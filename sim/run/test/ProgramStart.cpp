/*
 * Runs a program in a forked child and learns from a pipe whether the child got as far as exec.
 * The child's write end is close-on-exec, so a successful exec or an exit closes it, and the
 * parent's poll sees the hang-up. A child still silent at the limit is killed, reaped and replaced
 * by a new one, up to MOST_STARTS tries.
 */
#include "ProgramStart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/UniqueFd.h"

namespace sim::run::test {

namespace {

constexpr int MOST_STARTS = 3;

// True once the descriptor's other end was closed within the time: nothing
// is ever written to it.
bool closedWithin(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Rounded up, so that a rest below one millisecond is still waited for and does not become
        // a busy loop of zero waits.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

}  // namespace

pid_t startProgram(char* const* argv, char* const* envp, int output,
                   std::chrono::milliseconds startLimit) {
    for (int start = 0; start < MOST_STARTS; ++start) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("startProgram: pipe failed");
        platform::UniqueFd started(ends[0]);
        platform::UniqueFd reached(ends[1]);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls until exec; the caller's blocked signals are not the
            // program's.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const int devNull = ::open("/dev/null", O_RDONLY);
            if (::setpgid(0, 0) != 0 || devNull < 0 || ::dup2(devNull, 0) < 0 ||
                ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) {
                ::_exit(126);
            }
            ::execvpe(argv[0], argv, envp);
            ::_exit(127);
        }
        if (pid < 0) throw std::runtime_error("startProgram: fork failed");
        // The parent's own write end has to go before the wait: while it is open there is no
        // hang-up, and a child that started well would be killed at the limit.
        reached.reset();
        if (closedWithin(started.get(), startLimit)) return pid;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    throw std::runtime_error(std::string("startProgram: ") + argv[0] + " never reached exec");
}

}  // namespace sim::run::test
