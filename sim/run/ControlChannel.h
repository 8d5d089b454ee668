#pragma once

#include <functional>
#include <string>

#include "platform/UniqueFd.h"
#include "sim/run/StoppableThread.h"

namespace sim::run {

// A command's answer: one line, and how the asker ends.
struct ControlAnswer {
    enum Status { DONE = 0, REFUSED = 1, BAD_COMMAND = 2 };
    std::string text;
    Status status = DONE;
};

// The operator's way into a running board: a named pipe that any program may
// write command lines to. A thread of its own reads it and hands each line
// to the handler, whose answer goes to standard output as a board line. A
// line "reply-to FIFO COMMAND..." is the command, answered also in the named
// pipe FIFO (a host path), which the asker holds open for reading: one line,
// the status, a blank and the board line.
class ControlChannel {
public:
    using Handler = std::function<ControlAnswer(const std::string& line)>;

    static constexpr std::size_t MAX_LINE = 256;

    // Makes the pipe at `path` (a host path) unless it is there already.
    ControlChannel(const std::string& path, Handler handler);
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // False, with the reason, when the pipe could not be made or opened.
    bool ready() const { return thread_.running(); }
    const std::string& error() const { return error_; }

private:
    void run();
    void take(std::string& pending, const char* bytes, std::size_t count);
    void answer(const std::string& line);

    Handler handler_;
    std::string error_;
    platform::UniqueFd pipe_;
    // Stopped between lines when the channel goes.
    StoppableThread thread_;
};

}  // namespace sim::run
