#include "sim/run/ControlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/run/BoardLine.h"

namespace sim::run {

ControlChannel::ControlChannel(const std::string& path, Handler handler) : handler_(std::move(handler)) {
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        error_ = "cannot make the control pipe " + path + ": " + std::strerror(errno);
        return;
    }
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        error_ = path + " is there but is no named pipe";
        return;
    }
    // Held open for writing too, so that the pipe never reads as ended
    // between one writer and the next, and the open does not wait for one.
    pipe_.reset(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!pipe_.valid() || !thread_.start([this] { run(); })) {
        error_ = "cannot open the control pipe " + path + ": " + std::strerror(errno);
    }
}

void ControlChannel::run() {
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{pipe_.get(), POLLIN, 0}, {thread_.stopFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            writeBoardLine(std::string("the control pipe fails: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0) return;
        char bytes[512];
        const ssize_t n = ::read(pipe_.get(), bytes, sizeof bytes);
        if (n > 0) take(pending, bytes, static_cast<std::size_t>(n));
    }
}

void ControlChannel::take(std::string& pending, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != '\n') {
            if (pending.size() <= MAX_LINE) pending += bytes[i];
            continue;
        }
        if (pending.size() > MAX_LINE) {
            writeBoardLine("a control line longer than " + std::to_string(MAX_LINE) + " characters is dropped");
        } else if (pending.find_first_not_of(" \t\r") != std::string::npos) {
            writeBoardLine(handler_(pending));
        }
        pending.clear();
    }
}

}  // namespace sim::run
