/*
 * Starts a child program with its three standard streams on pipes, feeds it input and collects its
 * exit status and output. The constructor forks and execs, send writes, and finish closes the
 * input, reaps the child and then reads both outputs. finish belongs after the last send, because
 * it closes the pipe that send writes to.
 */
#include "ToolProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace tools::test {
namespace {

// The emulator prefix, its words joined by "|" ("qemu-ppc|-L|/usr/..."), or empty.
std::vector<std::string> launcher() {
    std::vector<std::string> words;
    std::stringstream list(KEL_TOOL_LAUNCHER);
    for (std::string word; std::getline(list, word, '|');) {
        if (!word.empty()) words.push_back(word);
    }
    return words;
}

// The close-on-exec flag drops the original pipe ends in the child at exec, while the dup2 copies
// on 0, 1 and 2 stay open. Without it the child would hold the write end of its own input and
// never see that input end.
void makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("ToolProcess: pipe failed");
}

std::string drain(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// Setting -1 makes a second call do nothing, as when the destructor runs after finish.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ToolProcess::ToolProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& boardRoot) {
    std::vector<std::string> words = launcher();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into words, so words may not change from here until the exec.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        // An inherited KEL_BOARD_ROOT is dropped so that the child sees one value, the one added
        // below.
        if (std::string(*e).rfind("KEL_BOARD_ROOT=", 0) != 0) environment.push_back(*e);
    }
    environment.push_back("KEL_BOARD_ROOT=" + boardRoot);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec.
        if (::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 ||
            ::chdir(boardRoot.c_str()) != 0) {
            ::_exit(126);
        }
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid_ < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("ToolProcess: fork failed");
    }
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
}

ToolProcess::~ToolProcess() {
    // pid_ is positive only while the child has not been reaped. kill with -1 would signal every
    // process it may reach.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeFd(input_);
    closeFd(output_);
    closeFd(errors_);
}

void ToolProcess::send(const std::string& input) {
    std::size_t done = 0;
    while (done < input.size()) {
        ssize_t n = ::write(input_, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

ToolResult ToolProcess::finish() {
    ToolResult result;
    closeFd(input_);
    // The outputs are small: they fit the pipes until the program ends.
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result.out = drain(output_);
    result.err = drain(errors_);
    closeFd(output_);
    closeFd(errors_);
    // A child ended by a signal gives -1; 126 and 127 can also mean that the child failed before
    // or at exec.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& boardRoot, const std::string& input) {
    ToolProcess process(program, args, boardRoot);
    process.send(input);
    return process.finish();
}

}  // namespace tools::test
