#pragma once

#include <cstddef>
#include <cstdint>

namespace sim::kernel {

// A chip model whose contents persist in an image file in the board root.
class ChipImage {
public:
    virtual ~ChipImage() = default;
    // Each false (errno set) on a failure.
    // Brings the chip in line with the image file, at each open of its node.
    virtual bool load(int fd) = 0;
    // Brings the image file in line with the chip, at the node's close.
    virtual bool save(int fd) const = 0;
};

// The image file's bytes into data; bytes the file lacks read as erased (0xFF).
bool readImage(int fd, std::uint8_t* data, std::size_t size);
bool writeImage(int fd, const std::uint8_t* data, std::size_t size);

}  // namespace sim::kernel
