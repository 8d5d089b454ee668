/*
 * Runs a program as a child process and lets callers wait for its output or its exit. One thread
 * collects what arrives on the pipe, another waits for the child to end; both record their
 * findings under lock_ and wake waiters through changed_. End of output and end of process are
 * separate events and may come in either order, so each has its own wait.
 */
#include "RunProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "ProgramStart.h"

namespace sim::run::test {

namespace {
using namespace std::chrono_literals;
}

RunProcess::RunProcess(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& environment) {
    // The argument array needs writable pointers, so it points into this copy, which must not
    // change once the pointers are taken.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::vector<std::string> settings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string setting = *e;
        // An inherited variable is left out when the caller names it, so the caller's value is the
        // only one in the list.
        if (environment.count(setting.substr(0, setting.find('='))) == 0)
            settings.push_back(setting);
    }
    for (const auto& [name, value] : environment) settings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : settings) envp.push_back(s.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("RunProcess: pipe failed");
    outputRead_.reset(out[0]);
    // This end closes when the constructor returns. Were it kept open here, the reader would never
    // see the end of the output.
    const platform::UniqueFd outputWrite(out[1]);
    if (!reader_.start([this] { gather(); })) throw std::runtime_error("RunProcess: pipe failed");
    pid_ = startProgram(args.data(), envp.data(), outputWrite.get());
    waiter_ = std::thread([this] { reap(); });
}

RunProcess::~RunProcess() {
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(lock_);
        // Asks the child to end and allows it 30 seconds. The wait releases the lock, which reap
        // needs to record the status.
        if (!status_) {
            ::kill(pid_, SIGTERM);
            ended = changed_.wait_for(guard, 30s, [this] { return status_.has_value(); });
        } else {
            ended = true;
        }
    }
    // A negative pid addresses the whole process group, not just the child.
    if (!ended) ::kill(-pid_, SIGKILL);
    waiter_.join();
}

void RunProcess::reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Exit code 3 is recorded as 3; a child ended by a signal gives -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    changed_.notify_all();
}

void RunProcess::gather() {
    char buf[4096];
    for (;;) {
        // The second descriptor lets the reader be stopped while the child is silent, as poll has
        // no timeout.
        pollfd fds[2] = {{outputRead_.get(), POLLIN, 0}, {reader_.stopFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        const ssize_t n = ::read(outputRead_.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> guard(lock_);
        output_.append(buf, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Set on each way out of the loop, failures included, so that waiters do not sit out their
    // timeout for text that can no longer come.
    drained_ = true;
    changed_.notify_all();
}

std::string RunProcess::output() const {
    std::lock_guard<std::mutex> guard(lock_);
    return output_;
}

std::optional<std::size_t> RunProcess::await(const std::string& text, std::size_t from,
                                             std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    std::size_t at = std::string::npos;
    // Each wake-up searches again from the same offset, so text split across two reads is still
    // found. The position returned counts from the start of all output, and the wait ends early
    // once the output has ended.
    changed_.wait_for(guard, timeout, [&] {
        at = from <= output_.size() ? output_.find(text, from) : std::string::npos;
        return at != std::string::npos || drained_;
    });
    if (at == std::string::npos) return std::nullopt;
    return at;
}

void RunProcess::signal(int number) const {
    ::kill(pid_, number);
}

bool RunProcess::awaitOutputEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [this] { return drained_; });
}

std::optional<int> RunProcess::awaitExit(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    // On a timeout the status is still empty, and that is what the caller gets.
    changed_.wait_for(guard, timeout, [this] { return status_.has_value(); });
    return status_;
}

RunResult runToEnd(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& environment,
                   std::chrono::milliseconds timeout) {
    RunProcess process(argv, environment);
    const std::optional<int> status = process.awaitExit(timeout);
    // What it printed last may still be on its way when it ended.
    process.awaitOutputEnd(5s);
    // A status of -1 means either a timeout or an end by signal. The output is copied before the
    // destructor ends a program that is still running.
    return {status.value_or(-1), process.output()};
}

bool printed(const RunResult& result, const std::string& text) {
    return result.output.find(text) != std::string::npos;
}

}  // namespace sim::run::test
