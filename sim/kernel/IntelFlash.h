#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/kernel/ChipImage.h"
#include "sim/kernel/ImageMapping.h"
#include "sim/kernel/IoMemory.h"

namespace sim::kernel {

// The chips of a flash bank and how they sit on the bus.
struct FlashGeometry {
    struct Region {
        unsigned sectors;
        unsigned z;  // sector size of one chip in units of 256 bytes; 0 means 128 bytes
    };
    unsigned chips;         // side by side on the bus
    unsigned chipBytes;     // bus bytes of one chip: 1 (x8) or 2 (x16)
    unsigned sizeExponent;  // one chip holds 2^n bytes
    std::vector<Region> regions;
    std::uint16_t commandSet = 1;
    // A size exponent the query reports in place of the real one (0: the real one).
    unsigned reportedSizeExponent = 0;

    // The board: two x16 chips of 4 MB on a 32-bit bus, 32 sectors of 256 KB.
    static FlashGeometry board();
    unsigned busBytes() const { return chips * chipBytes; }
    std::uint32_t chipSectorBytes(const Region& r) const { return r.z == 0 ? 128 : r.z * 256; }
};

// A bank of Intel CFI flash chips (command set 1, as the 28F320J3A) side by
// side on a big-endian bus. Every chip runs its own command state machine on
// its lane of each bus word: read array, read status, CFI query, word program,
// write to buffer, block erase, clear status. Programming only clears bits;
// an erase sets the chip's part of a sector to 0xFF. Programs and erases keep
// a chip busy for a while of the kernel's virtual time.
//
// As a chip image, the bank works on its image file mapped into the process:
// the first load maps the file (again when a load finds another file, or the
// file cut short), every program and erase lands in the file at once, and a
// save has nothing to do.
//
// Power cuts: each program (word or buffer) and each erase a bus write starts
// is one operation, done whole or not at all. Once the power is cut, reads go
// on showing what the chips hold, and a program or erase ends at once with the
// voltage error and its own error bit, changing nothing.
class IntelFlash : public IoDevice, public ChipImage {
public:
    static constexpr unsigned long BOARD_ADDRESS = 0x40000000;
    static constexpr std::uint64_t WORD_PROGRAM_MICROS = 100;
    static constexpr std::uint64_t BUFFER_PROGRAM_MICROS = 250;
    static constexpr std::uint64_t ERASE_MICROS = 1000000;

    enum class Fault {
        None,
        ProgramError,          // programs end with the program error bit
        EraseError,            // erases end with the erase error bit
        NeverReady,            // a program or erase never ends
        BufferNeverAvailable,  // the write buffer is never free
    };

    explicit IntelFlash(FlashGeometry geometry = FlashGeometry::board());

    std::uint32_t read(std::uint32_t offset, unsigned bytes) override;
    void write(std::uint32_t offset, unsigned bytes, std::uint32_t value) override;
    void readBlock(std::uint32_t offset, std::uint8_t* out, std::size_t n) override;

    void setFault(Fault fault);

    std::size_t size() const { return size_; }
    std::uint8_t at(std::size_t offset) const;
    std::vector<std::uint8_t> contents() const;
    void setContents(const std::vector<std::uint8_t>& bytes);

    // Counters of the work done: per sector of the bank, and in all.
    unsigned erases(std::size_t sector) const;
    unsigned totalErases() const;
    unsigned wordPrograms() const;
    unsigned bufferedWrites() const;
    std::size_t sectorCount() const { return sectorStarts_.size(); }
    void resetCounters();
    // True when every chip is in read-array mode and idle.
    bool inReadArrayMode() const;

    // Programs and erases started with the power on since the bank was made.
    unsigned operations() const;
    // The power fails once n more operations have started: those n are done,
    // no later one is. 0 cuts the power now.
    void cutPowerAfter(unsigned n);
    bool powered() const;

    bool load(int fd) override;
    bool save(int fd) const override;

private:
    enum class Mode {
        ReadArray,
        ReadStatus,
        Query,
        ProgramSetup,
        BufferUnavailable,
        BufferCount,
        BufferData,
        BufferConfirm,
        EraseSetup,
    };
    struct Chip {
        Mode mode = Mode::ReadArray;
        std::uint8_t status = 0x80;
        std::uint64_t busyUntil = 0;
        unsigned remaining = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> buffer;  // bus word, value
    };

    bool busy(const Chip& chip) const;
    bool poweredLocked() const { return !operationsLeft_ || *operationsLeft_ > 0; }
    // False, with the chip failed, when the power is off.
    bool start(Chip& chip, std::uint8_t errorBit);
    std::uint32_t chipRead(unsigned c, std::uint32_t word) const;
    void chipWrite(unsigned c, std::uint32_t word, std::uint32_t value);
    void command(unsigned c, std::uint8_t code);
    void program(unsigned c, std::uint32_t word, std::uint32_t value);
    void erase(unsigned c, std::uint32_t word);
    void finish(Chip& chip, std::uint64_t micros, std::uint8_t errorBit, Fault errorFault);
    std::uint8_t queryByte(std::uint32_t address) const;
    std::size_t sectorOf(std::uint32_t offset) const;
    unsigned shiftOf(unsigned c) const {
        return (geometry_.chips - 1 - c) * geometry_.chipBytes * 8;
    }
    std::uint32_t laneMask() const { return geometry_.chipBytes == 2 ? 0xFFFF : 0xFF; }

    mutable std::mutex lock_;
    FlashGeometry geometry_;
    std::size_t size_;
    std::vector<std::uint8_t> memory_;     // the contents until an image is loaded
    std::unique_ptr<ImageMapping> image_;  // then the image file's
    std::uint8_t* data_;
    std::vector<Chip> chips_;
    std::vector<std::uint32_t> sectorStarts_;  // bank offsets
    std::vector<unsigned> erases_;
    unsigned wordPrograms_ = 0;
    unsigned bufferedWrites_ = 0;
    unsigned operations_ = 0;
    bool started_ = false;                    // an operation, by the bus write under way
    std::optional<unsigned> operationsLeft_;  // before the power cut, when one is set
    Fault fault_ = Fault::None;
};

}  // namespace sim::kernel
