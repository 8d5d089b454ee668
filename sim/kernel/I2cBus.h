#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// The I2C bus behind the kernel's bus driver calls: each transfer goes to the
// chip model attached at its chip address; an address with no chip never
// acknowledges.
//
// The bus driver is strict about its use. Waiting for its lock is a sleep,
// during which the waiter gives up the kernel's big lock. A transfer
// (i2c_write, i2c_readByte, i2c_read) is refused unless the calling thread
// holds the bus lock and has set the bus parameters since it took it: the
// call fails (0, or -EIO for a byte read) and logs
// "<3>i2c: <call> refused: <reason>\n".
namespace sim::kernel {

// A chip on the bus, as the bus driver sees it.
class I2cChip {
public:
    virtual ~I2cChip() = default;
    // One write transfer to chipAddress: the optional word address, then the
    // data bytes. False when the chip did not acknowledge.
    virtual bool write(std::uint8_t chipAddress, std::optional<std::uint8_t> wordAddress,
                       const std::uint8_t* data, std::size_t length) = 0;
    // One read of the byte at the chip's address counter: 0 to 255, or a
    // negative error when the chip did not acknowledge.
    virtual int readByte(std::uint8_t chipAddress) = 0;
    // One read transfer of length bytes; false when the chip did not acknowledge.
    virtual bool read(std::uint8_t chipAddress, std::uint8_t* data, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            int byte = readByte(chipAddress);
            if (byte < 0) return false;
            data[i] = static_cast<std::uint8_t>(byte);
        }
        return true;
    }
};

// Attaches a chip at `count` consecutive addresses from `first`, replacing
// what was there; the bus keeps the chip alive until it is detached.
void attachChip(std::uint8_t first, unsigned count, std::shared_ptr<I2cChip> chip);
void detachChip(std::uint8_t first, unsigned count);

// The parameters of the last successful i2c_setParameters.
struct BusParameters {
    std::int32_t clockKHz = 0;
    std::int32_t retries = 0;
    std::int32_t master = 0;
};
BusParameters busParameters();

// True while some thread holds the bus lock.
bool busLocked();

// True once at least `count` threads wait for the bus lock; false when that
// has not happened within `limit`.
bool awaitBusWaiters(unsigned count, std::chrono::milliseconds limit);

}  // namespace sim::kernel
