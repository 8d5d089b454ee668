/*
 * Wakes a waiting thread through a non-blocking pipe: raise writes one byte, wait polls for it and
 * then empties the pipe, so several raises merge into one wake-up.
 */
#include "comms/WorkSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>

WorkSignal::WorkSignal() {
    int ends[2] = {-1, -1};
    if (::pipe(ends) == 0) {
        readEnd_.reset(ends[0]);
        writeEnd_.reset(ends[1]);
        for (int fd : ends) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
}

void WorkSignal::raise() {
    const std::uint8_t one = 1;
    // A full pipe already holds a wake-up.
    if (writeEnd_.valid()) (void)!::write(writeEnd_.get(), &one, 1);
}

void WorkSignal::wait(int timeoutMs) {
    pollfd p{readEnd_.get(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    // Were the read end blocking, the read after the last byte would hang.
    std::uint8_t drain[64];
    while (::read(readEnd_.get(), drain, sizeof drain) > 0) {
    }
}
