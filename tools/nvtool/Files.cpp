/*
 * Reads and writes whole files, carrying on after partial transfers.
 */
#include "tools/nvtool/Files.h"

#include <fcntl.h>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"

bool readSmallFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>* data) {
    platform::UniqueFd fd(platform::open(path.c_str(), O_RDONLY));
    if (!fd.valid()) return false;
    // The size comes from seeking to the end, so the file must be seekable.
    off_t size = platform::lseek(fd.get(), 0, SEEK_END);
    if (size < 0 || static_cast<std::size_t>(size) > limit) return false;
    if (platform::lseek(fd.get(), 0, SEEK_SET) != 0) return false;
    data->assign(static_cast<std::size_t>(size), 0);
    std::size_t got = 0;
    while (got < data->size()) {
        ssize_t n = platform::read(fd.get(), data->data() + got, data->size() - got);
        // Zero here means the file ended before the size measured above.
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    platform::UniqueFd fd(platform::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (!fd.valid()) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = platform::write(fd.get(), data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    // Closing can report a late write error, so its result counts; release gives up the descriptor
    // so that it is not closed twice.
    return platform::close(fd.release()) == 0;
}
