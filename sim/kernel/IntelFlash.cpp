/*
 * Models a bank of flash chips that share one data bus. A bus write is split into lanes, and each
 * chip takes its share as a command, a count, data or a confirmation, depending on the mode its
 * earlier writes left it in. Programs and erases change the bytes at once; the chip then reads as
 * busy until a time on the kernel's clock. data_ points to plain memory until load() maps an image
 * file, and from then on changes land in that file. Public calls that touch this state take lock_,
 * and the private helpers expect it held, so a helper must not call back into them.
 */
#include "sim/kernel/IntelFlash.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "sim/kernel/Kernel.h"

namespace sim::kernel {
namespace {

// Bits of a chip's status. Error bits add up until command 0x50 clears them; being busy is not
// stored here, as chipRead() takes READY away while the chip works.
constexpr std::uint8_t READY = 0x80;
constexpr std::uint8_t ERASE_ERROR = 0x20;
constexpr std::uint8_t PROGRAM_ERROR = 0x10;
constexpr std::uint8_t VOLTAGE_ERROR = 0x08;
constexpr std::uint8_t SEQUENCE_ERROR = ERASE_ERROR | PROGRAM_ERROR;
constexpr unsigned BUFFER_WORDS_MAX = 16;  // per chip: 32 bytes of an x16 chip

}  // namespace

FlashGeometry FlashGeometry::board() {
    // Two chips of 2^22 bytes make 8 MB. A sector of 0x0200 units of 256 bytes is 128 KB in each
    // chip, so 256 KB across the bank, and 32 of them fill it.
    return FlashGeometry{2, 2, 22, {{32, 0x0200}}};
}

IntelFlash::IntelFlash(FlashGeometry geometry)
    : geometry_(std::move(geometry)),
      size_(std::size_t{geometry_.chips} << geometry_.sizeExponent),
      memory_(size_, 0xFF),
      data_(memory_.data()),
      chips_(geometry_.chips) {
    std::uint32_t start = 0;
    for (const FlashGeometry::Region& r : geometry_.regions) {
        // A sector of the bank covers the same sector in every chip, as they are erased side by
        // side. The starts run upwards from 0, which sectorOf() relies on: for the board 0,
        // 0x40000, 0x80000 and so on.
        std::uint32_t sector = geometry_.chipSectorBytes(r) * geometry_.chips;
        for (unsigned i = 0; i < r.sectors && start < size_; ++i, start += sector) {
            sectorStarts_.push_back(start);
        }
    }
    erases_.assign(sectorStarts_.size(), 0);
}

bool IntelFlash::busy(const Chip& chip) const {
    return nowMicros() < chip.busyUntil;
}

std::size_t IntelFlash::sectorOf(std::uint32_t offset) const {
    // Finds the first start beyond the offset and steps back one. With starts 0, 0x40000 and
    // 0x80000, offset 0x40000 finds index 2 and gives sector 1; an offset in the last sector finds
    // the end and gives the last index.
    auto it = std::upper_bound(sectorStarts_.begin(), sectorStarts_.end(), offset);
    return static_cast<std::size_t>(it - sectorStarts_.begin()) - 1;
}

// The CFI query table, one byte for each bus word address; addresses not listed read as 0.
std::uint8_t IntelFlash::queryByte(std::uint32_t address) const {
    const std::size_t regions = geometry_.regions.size();
    switch (address) {
        case 0x10:
            return 'Q';
        case 0x11:
            return 'R';
        case 0x12:
            return 'Y';
        case 0x13:
            return static_cast<std::uint8_t>(geometry_.commandSet);
        case 0x14:
            return static_cast<std::uint8_t>(geometry_.commandSet >> 8);
        case 0x27:
            // A geometry may report another size than the memory it really has; 0 means report the
            // real one.
            return static_cast<std::uint8_t>(geometry_.reportedSizeExponent != 0
                                                 ? geometry_.reportedSizeExponent
                                                 : geometry_.sizeExponent);
        case 0x28:
            return geometry_.chipBytes == 2 ? 0x02 : 0x00;
        case 0x2A:
            return 5;  // a write buffer of 2^5 bytes
        case 0x2C:
            return static_cast<std::uint8_t>(regions);
        default:
            break;
    }
    if (address >= 0x2D && address < 0x2D + 4 * regions) {
        const FlashGeometry::Region& r = geometry_.regions[(address - 0x2D) / 4];
        // CFI stores the number of sectors less one: 32 sectors of z 0x0200 read as 0x1F, 0x00,
        // 0x00, 0x02 in a region's four bytes.
        unsigned count = r.sectors - 1;
        switch ((address - 0x2D) % 4) {
            case 0:
                return static_cast<std::uint8_t>(count);
            case 1:
                return static_cast<std::uint8_t>(count >> 8);
            case 2:
                return static_cast<std::uint8_t>(r.z);
            default:
                return static_cast<std::uint8_t>(r.z >> 8);
        }
    }
    return 0;
}

std::uint32_t IntelFlash::chipRead(unsigned c, std::uint32_t word) const {
    const Chip& chip = chips_[c];
    // Comes before the mode, so a working chip gives its status whatever was asked of it.
    if (busy(chip)) return chip.status & ~READY;
    switch (chip.mode) {
        case Mode::ReadArray: {
            std::uint32_t value = 0;
            // The chips' bytes alternate within each bus word: with two 2-byte chips, word 3 of
            // chip 1 starts at 3 * 4 + 1 * 2 = 14.
            std::size_t at = std::size_t{word} * geometry_.busBytes() + c * geometry_.chipBytes;
            for (unsigned b = 0; b < geometry_.chipBytes; ++b) value = value << 8 | data_[at + b];
            return value;
        }
        case Mode::Query:
            return queryByte(word);
        // READY stays clear, so a caller polling for the write buffer does not get it; the mode
        // below grants it at once.
        case Mode::BufferUnavailable:
            return 0;
        case Mode::BufferCount:
            return READY;
        default:
            return chip.status;
    }
}

std::uint32_t IntelFlash::read(std::uint32_t offset, unsigned bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    const unsigned busBytes = geometry_.busBytes();
    std::uint32_t word = offset / busBytes;
    std::uint32_t bus = 0;
    for (unsigned c = 0; c < geometry_.chips; ++c) {
        bus |= (chipRead(c, word) & laneMask()) << shiftOf(c);
    }
    // The lanes of the bus word the access covers, big-endian.
    unsigned lane = offset % busBytes;
    // On a 4-byte bus, one byte at offset 5 is lane 1, so the shift is (4 - 1 - 1) * 8 = 16. The
    // access must lie within one bus word, or the subtraction wraps.
    unsigned shift = (busBytes - lane - bytes) * 8;
    // Four bytes are a case apart, because shifting a 32-bit value by 32 is undefined.
    std::uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    return (bus >> shift) & mask;
}

void IntelFlash::readBlock(std::uint32_t offset, std::uint8_t* out, std::size_t n) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A straight copy gives array data, so it is right only when every chip is idle and in
        // array mode.
        bool plain = std::all_of(chips_.begin(), chips_.end(), [this](const Chip& chip) {
            return chip.mode == Mode::ReadArray && !busy(chip);
        });
        if (plain && offset + n <= size_) {
            std::copy_n(data_ + offset, n, out);
            return;
        }
    }
    // Called with the guard already gone, so that a read() made from there can take lock_ itself.
    IoDevice::readBlock(offset, out, n);
}

void IntelFlash::write(std::uint32_t offset, unsigned bytes, std::uint32_t value) {
    std::lock_guard<std::mutex> guard(lock_);
    // The chips take only whole bus words.
    if (bytes != geometry_.busBytes() || offset % bytes != 0) return;
    std::uint32_t word = offset / bytes;
    // Set again by start() in any chip, so a confirmation that reaches two chips counts as one
    // operation. The count of operations left drops after the loop, and so is the same for all
    // chips of one bus write.
    started_ = false;
    for (unsigned c = 0; c < geometry_.chips; ++c) {
        chipWrite(c, word, (value >> shiftOf(c)) & laneMask());
    }
    // The chips an operation reaches start it together: one operation.
    if (started_) {
        ++operations_;
        if (operationsLeft_) --*operationsLeft_;
    }
}

// Without power the operation fails in the status and the caller must return before touching
// memory. Only a start that succeeds marks the bus write as an operation.
bool IntelFlash::start(Chip& chip, std::uint8_t errorBit) {
    if (!poweredLocked()) {
        chip.status |= VOLTAGE_ERROR | errorBit;
        chip.mode = Mode::ReadStatus;
        return false;
    }
    started_ = true;
    return true;
}

// Runs after the bytes have changed. A matching fault adds its error bit, and NeverReady puts the
// end of the busy time out of reach.
void IntelFlash::finish(Chip& chip, std::uint64_t micros, std::uint8_t errorBit, Fault errorFault) {
    chip.mode = Mode::ReadStatus;
    if (fault_ == errorFault) chip.status |= errorBit;
    chip.busyUntil = fault_ == Fault::NeverReady ? std::numeric_limits<std::uint64_t>::max()
                                                 : nowMicros() + micros;
}

void IntelFlash::program(unsigned c, std::uint32_t word, std::uint32_t value) {
    std::size_t at = std::size_t{word} * geometry_.busBytes() + c * geometry_.chipBytes;
    for (unsigned b = 0; b < geometry_.chipBytes; ++b) {
        unsigned shift = (geometry_.chipBytes - 1 - b) * 8;
        // Programming can only clear bits: 0x3C written over 0xF0 leaves 0x30. Only an erase
        // brings bits back to 1.
        data_[at + b] &= static_cast<std::uint8_t>(value >> shift);
    }
}

void IntelFlash::erase(unsigned c, std::uint32_t word) {
    std::size_t sector = sectorOf(word * geometry_.busBytes());
    std::size_t start = sectorStarts_[sector];
    std::size_t end = sector + 1 < sectorStarts_.size() ? sectorStarts_[sector + 1] : size_;
    if (fault_ != Fault::EraseError) {
        // Steps by bus words and touches only this chip's bytes: with two 2-byte chips, chip 1
        // erases bytes 2 and 3 of every four.
        for (std::size_t w = start; w < end; w += geometry_.busBytes()) {
            for (unsigned b = 0; b < geometry_.chipBytes; ++b) {
                data_[w + c * geometry_.chipBytes + b] = 0xFF;
            }
        }
    }
    // Counted for the first chip only, so a sector erased in all chips counts once; an erase that
    // fails by the fault is counted too.
    if (c == 0) ++erases_[sector];
}

void IntelFlash::command(unsigned c, std::uint8_t code) {
    Chip& chip = chips_[c];
    switch (code) {
        case 0xFF:
            chip.mode = Mode::ReadArray;
            break;
        case 0x70:
            chip.mode = Mode::ReadStatus;
            break;
        case 0x98:
            chip.mode = Mode::Query;
            break;
        case 0x50:
            // Drops the error bits and leaves the mode, so a chip in array mode goes on giving
            // data.
            chip.status = READY;
            break;
        case 0x40:
        case 0x10:
            chip.mode = Mode::ProgramSetup;
            break;
        case 0x20:
            chip.mode = Mode::EraseSetup;
            break;
        case 0xE8:
            chip.mode =
                fault_ == Fault::BufferNeverAvailable ? Mode::BufferUnavailable : Mode::BufferCount;
            break;
        default:
            break;
    }
}

void IntelFlash::chipWrite(unsigned c, std::uint32_t word, std::uint32_t value) {
    Chip& chip = chips_[c];
    // A busy chip ignores every write, even the command back to array mode.
    if (busy(chip)) return;
    const std::uint8_t code = static_cast<std::uint8_t>(value);
    switch (chip.mode) {
        case Mode::ProgramSetup:
            if (!start(chip, PROGRAM_ERROR)) return;
            program(c, word, value);
            if (c == 0) ++wordPrograms_;
            finish(chip, WORD_PROGRAM_MICROS, PROGRAM_ERROR, Fault::ProgramError);
            return;
        case Mode::BufferCount:
            // The count arrives less one: 0x0F announces 16 words and is taken, 0x10 announces 17
            // and is refused as a sequence error.
            chip.remaining = code + 1u;
            chip.buffer.clear();
            if (chip.remaining > BUFFER_WORDS_MAX) {
                chip.status |= SEQUENCE_ERROR;
                chip.mode = Mode::ReadStatus;
                return;
            }
            chip.mode = Mode::BufferData;
            return;
        case Mode::BufferData:
            // Only collected here: memory stays as it is until the confirmation, and a value such
            // as 0xFF is data, not a command.
            chip.buffer.emplace_back(word, value);
            if (--chip.remaining == 0) chip.mode = Mode::BufferConfirm;
            return;
        case Mode::BufferConfirm:
            // Anything but the confirmation code gives up the buffered words and sets both error
            // bits.
            if (code != 0xD0) {
                chip.status |= SEQUENCE_ERROR;
                chip.mode = Mode::ReadStatus;
                return;
            }
            if (!start(chip, PROGRAM_ERROR)) return;
            for (auto [w, v] : chip.buffer) program(c, w, v);
            if (c == 0) ++bufferedWrites_;
            finish(chip, BUFFER_PROGRAM_MICROS, PROGRAM_ERROR, Fault::ProgramError);
            return;
        case Mode::EraseSetup:
            if (code != 0xD0) {
                chip.status |= SEQUENCE_ERROR;
                chip.mode = Mode::ReadStatus;
                return;
            }
            if (!start(chip, ERASE_ERROR)) return;
            erase(c, word);
            finish(chip, ERASE_MICROS, ERASE_ERROR, Fault::EraseError);
            return;
        default:
            // The remaining modes take a write as a new command, so a caller refused the buffer
            // can ask again with 0xE8.
            command(c, code);
            return;
    }
}

void IntelFlash::setFault(Fault fault) {
    std::lock_guard<std::mutex> guard(lock_);
    fault_ = fault;
}

std::uint8_t IntelFlash::at(std::size_t offset) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (offset >= size_) throw std::out_of_range("IntelFlash::at");
    return data_[offset];
}

std::vector<std::uint8_t> IntelFlash::contents() const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::vector<std::uint8_t>(data_, data_ + size_);
}

void IntelFlash::setContents(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    // A shorter vector leaves the rest of the flash as it was; a longer one is cut at the flash's
    // size.
    std::copy_n(bytes.begin(), std::min(bytes.size(), size_), data_);
}

unsigned IntelFlash::erases(std::size_t sector) const {
    std::lock_guard<std::mutex> guard(lock_);
    return erases_.at(sector);
}

unsigned IntelFlash::totalErases() const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::accumulate(erases_.begin(), erases_.end(), 0u);
}

unsigned IntelFlash::wordPrograms() const {
    std::lock_guard<std::mutex> guard(lock_);
    return wordPrograms_;
}

unsigned IntelFlash::bufferedWrites() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bufferedWrites_;
}

// The count of operations and the power countdown are not reset.
void IntelFlash::resetCounters() {
    std::lock_guard<std::mutex> guard(lock_);
    std::fill(erases_.begin(), erases_.end(), 0);
    wordPrograms_ = 0;
    bufferedWrites_ = 0;
}

bool IntelFlash::inReadArrayMode() const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::all_of(chips_.begin(), chips_.end(), [this](const Chip& chip) {
        return chip.mode == Mode::ReadArray && !busy(chip);
    });
}

unsigned IntelFlash::operations() const {
    std::lock_guard<std::mutex> guard(lock_);
    return operations_;
}

void IntelFlash::cutPowerAfter(unsigned n) {
    std::lock_guard<std::mutex> guard(lock_);
    // Counts from this call, replacing any earlier countdown; write() takes one off for each
    // operation started.
    operationsLeft_ = n;
}

bool IntelFlash::powered() const {
    std::lock_guard<std::mutex> guard(lock_);
    return poweredLocked();
}

bool IntelFlash::load(int fd) {
    std::lock_guard<std::mutex> guard(lock_);
    // The file already mapped is the chip's contents, so there is nothing to bring in.
    if (image_ && image_->maps(fd)) return true;
    auto image = std::make_unique<ImageMapping>(fd, size_);
    if (!image->valid()) return false;
    // Done only once the new mapping is valid, so a failure keeps the old contents. Replacing
    // image_ ends the old mapping, so data_ must move to the new one before anything uses it.
    image_ = std::move(image);
    data_ = image_->data();
    // The swap gives the storage back, which clear() would not. What was in that memory is not
    // carried into the file.
    std::vector<std::uint8_t>().swap(memory_);
    return true;
}

// Once an image is mapped, each change is already in the file, so the close has nothing to write.
bool IntelFlash::save(int) const {
    return true;
}

}  // namespace sim::kernel
