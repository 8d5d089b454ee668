#pragma once

#include <functional>
#include <thread>

#include "platform/UniqueFd.h"

namespace sim::run {

// A thread that waits in poll on descriptors of its own and on a pipe that
// tells it to end (`stopFd` reads as ready): ended and joined when this goes.
// Declared last in its owner, so it ends before what the body uses.
class StoppableThread {
public:
    StoppableThread() = default;
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;
    ~StoppableThread();

    // Makes the stop pipe and starts the body; false, with errno set, when
    // the pipe could not be made (nothing is started then).
    bool start(std::function<void()> body);
    bool running() const { return thread_.joinable(); }
    int stopFd() const { return stopRead_.get(); }

private:
    platform::UniqueFd stopRead_;
    platform::UniqueFd stopWrite_;
    std::thread thread_;
};

}  // namespace sim::run
