/*
 * Prefixes a text with "board: " and writes it to standard output with write(2), past the stream
 * buffers.
 */
#include "sim/run/BoardLine.h"

#include <unistd.h>

#include <cerrno>

namespace sim::run {

std::string boardLine(const std::string& text) {
    return "board: " + text;
}

void writeBoardLine(const std::string& text) {
    const std::string line = boardLine(text) + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Any other failure silently drops the rest of the line.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace sim::run
