#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The board's physical address space as the modules reach it: ioremap maps a
// range to addresses that are never dereferenced (the pages are inaccessible);
// each bus access through the accessors goes to the device model attached at
// that physical range. A range with nothing attached reads all ones.
namespace sim::kernel {

// A device on the memory bus, addressed in bytes from its own start. The bus
// is big-endian: a 32-bit access at offset a carries byte a in its most
// significant lane.
class IoDevice {
public:
    virtual ~IoDevice() = default;
    // bytes is 1, 2 or 4; offset is aligned to it.
    virtual std::uint32_t read(std::uint32_t offset, unsigned bytes) = 0;
    virtual void write(std::uint32_t offset, unsigned bytes, std::uint32_t value) = 0;
    // A run of byte reads; devices with a faster way override it.
    virtual void readBlock(std::uint32_t offset, std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(read(offset + i, 1));
    }
};

void attachIoDevice(unsigned long physical, unsigned long size, std::shared_ptr<IoDevice> device);
void detachIoDevice(unsigned long physical);

// Mappings made by ioremap and not yet unmapped.
std::size_t liveMappings();

}  // namespace sim::kernel
