/*
 * Moves a whole image between memory and a file at explicit offsets, leaving the descriptor's own
 * position alone. Both loops go on after a short transfer or an interrupting signal.
 */
#include "sim/kernel/ChipImage.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim::kernel {

bool readImage(int fd, std::uint8_t* data, std::size_t size) {
    // Filled first: a file of 100 bytes read into 2048 leaves the last 1948 at 0xFF.
    std::memset(data, 0xFF, size);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeImage(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace sim::kernel
