#include "sim/kernel/ImageMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace sim::kernel {
namespace {

// A descriptor closed at the end of its scope.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    const int fd;
};

bool fillErased(int fd, std::size_t from, std::size_t to) {
    const std::vector<std::uint8_t> erased(64 * 1024, 0xFF);
    while (from < to) {
        std::size_t piece = to - from < erased.size() ? to - from : erased.size();
        ssize_t n = ::pwrite(fd, erased.data(), piece, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        from += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ImageMapping::ImageMapping(int fd, std::size_t size) : size_(size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (static_cast<std::size_t>(st.st_size) < size &&
        !fillErased(fd, static_cast<std::size_t>(st.st_size), size)) {
        return;
    }
    // The mapping holds the descriptor it is made from, and with it any lock on
    // that descriptor: it is made from a descriptor of its own.
    const Descriptor own(
        ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC));
    if (own.fd < 0) return;
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, own.fd, 0);
    if (map == MAP_FAILED) return;
    data_ = static_cast<std::uint8_t*>(map);
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

ImageMapping::~ImageMapping() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

bool ImageMapping::maps(int fd) const {
    // The mapping holds its file, so no other file can take its inode number
    // meanwhile. A file cut short would fault where the mapping lies beyond it.
    struct stat st {};
    return data_ != nullptr && ::fstat(fd, &st) == 0 && st.st_dev == device_ &&
           st.st_ino == inode_ && static_cast<std::size_t>(st.st_size) >= size_;
}

}  // namespace sim::kernel
