#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace sim::kernel {

// A chip's image file mapped shared into the process. What the chip model
// writes there is in the file at once: a process that is killed leaves the
// file as the chips were, and every process that maps the file sees it.
class ImageMapping {
public:
    // Maps the first size bytes of the open file; a shorter file is first
    // filled up with erased bytes (0xFF). Invalid (errno set) on a failure.
    ImageMapping(int fd, std::size_t size);
    ImageMapping(const ImageMapping&) = delete;
    ImageMapping& operator=(const ImageMapping&) = delete;
    ~ImageMapping();

    bool valid() const { return data_ != nullptr; }
    std::uint8_t* data() const { return data_; }
    // True when fd is open on the mapped file and the file still covers the mapping.
    bool maps(int fd) const;

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace sim::kernel
