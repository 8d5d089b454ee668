/*
 * Runs a body on a thread with a stop pipe; the destructor writes one byte to make the read end
 * ready, retrying when a signal interrupts, then joins.
 */
#include "sim/run/StoppableThread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sim::run {

bool StoppableThread::start(std::function<void()> body) {
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) return false;
    stopRead_.reset(stop[0]);
    stopWrite_.reset(stop[1]);
    thread_ = std::thread(std::move(body));
    return true;
}

StoppableThread::~StoppableThread() {
    if (!thread_.joinable()) return;
    const char stop = 0;
    while (::write(stopWrite_.get(), &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

}  // namespace sim::run
