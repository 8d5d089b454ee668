/*
 * Reads command lines from a named pipe on a thread of its own and answers them one at a time.
 * run() passes raw bytes to take(), which gathers them into lines; answer() strips a reply-to
 * prefix, calls the handler on this same thread, and writes the result to standard output and, if
 * asked, to the asker's pipe. A slow handler therefore holds up the lines behind it.
 */
#include "sim/run/ControlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "sim/run/BoardLine.h"

namespace sim::run {

namespace {

// The blank belongs to the prefix: "reply-to" followed by a tab is an ordinary command.
const std::string REPLY_TO = "reply-to ";

// Writes the whole text into the asker's named pipe, never waiting for it;
// false, with the reason, when it cannot.
bool writeReply(const std::string& path, const std::string& text, std::string& why) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a pipe is refused as well.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        why = "no named pipe there";
        return false;
    }
    // With O_NONBLOCK, opening a pipe that nobody reads fails with ENXIO instead of waiting for a
    // reader.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        why = errno == ENXIO ? "nobody waits there" : std::strerror(errno);
        return false;
    }
    // The path may have come to name something else since lstat; this looks at what was really
    // opened.
    if (::fstat(fd.get(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        why = "no named pipe there";
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A full pipe ends here with EAGAIN, since waiting for the asker would stop the channel
        // for everyone.
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ControlChannel::ControlChannel(const std::string& path, Handler handler)
    : handler_(std::move(handler)) {
    // Mode 0600 lets only the owner write commands. A pipe that exists already is used with the
    // mode it has.
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        error_ = "cannot make the control pipe " + path + ": " + std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        error_ = path + " is there but is no named pipe";
        return;
    }
    // Held open for writing too, so that the pipe never reads as ended
    // between one writer and the next, and the open does not wait for one.
    pipe_.reset(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // The thread polls pipe_ from its first round, so the pipe must be open before the start.
    if (!pipe_.valid() || !thread_.start([this] { run(); })) {
        error_ = "cannot open the control pipe " + path + ": " + std::strerror(errno);
    }
}

void ControlChannel::run() {
    // Kept across reads, because a line may arrive in several pieces.
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{pipe_.get(), POLLIN, 0}, {thread_.stopFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            writeBoardLine(std::string("the control pipe fails: ") + std::strerror(errno));
            return;
        }
        // Looked at before the pipe, so a stop is not held up by waiting commands.
        if (fds[1].revents != 0) return;
        char bytes[512];
        const ssize_t n = ::read(pipe_.get(), bytes, sizeof bytes);
        if (n > 0) take(pending, bytes, static_cast<std::size_t>(n));
    }
}

void ControlChannel::take(std::string& pending, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != '\n') {
            // Grows to 257 characters at most, one over MAX_LINE. That extra one marks the line as
            // too long, and the rest is skipped up to the newline; a line of exactly 256 is still
            // accepted.
            if (pending.size() <= MAX_LINE) pending += bytes[i];
            continue;
        }
        if (pending.size() > MAX_LINE) {
            writeBoardLine("a control line longer than " + std::to_string(MAX_LINE) +
                           " characters is dropped");
        } else if (pending.find_first_not_of(" \t\r") != std::string::npos) {
            answer(pending);
        }
        pending.clear();
    }
}

void ControlChannel::answer(const std::string& line) {
    std::string command = line;
    std::string replyPath;
    // Always finds a character, since take() passes on no blank lines; compare() would throw if
    // start were npos.
    const std::size_t start = line.find_first_not_of(" \t");
    if (line.compare(start, REPLY_TO.size(), REPLY_TO) == 0) {
        std::istringstream words(line.substr(start + REPLY_TO.size()));
        // The path ends at the first blank, so it cannot contain one. "reply-to /tmp/r status"
        // gives the path /tmp/r and the command "status".
        words >> replyPath >> std::ws;
        std::getline(words, command);
    }
    const ControlAnswer answer = handler_(command);
    writeBoardLine(answer.text);
    std::string why;
    if (!replyPath.empty() &&
        !writeReply(replyPath, std::to_string(answer.status) + " " + boardLine(answer.text) + "\n",
                    why)) {
        writeBoardLine("cannot answer at " + replyPath + ": " + why);
    }
}

}  // namespace sim::run
