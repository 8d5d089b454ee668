#pragma once

#include <cstddef>
#include <cstdint>

#include "store/FlashDatabase.h"

// Writes a record's bytes at its slot in one session: true when every byte was
// written. A failure prints the system error after "<op> - open",
// "<op> - <seekStep>" or "<op> - write". Into a slot that reads blank the
// bytes after the blank prefix go first and the prefix last, in one program
// of the chips: a write cut short leaves the slot blank, never a live record
// written in part.
bool saveRecordBytes(FlashDatabase& flash, std::uint32_t address, const std::uint8_t* bytes,
                     std::size_t n, const char* op, const char* seekStep);

// Writes the deleted flag byte at `address`; true when it was written. Silent.
bool writeDeletedFlag(FlashDatabase& flash, std::uint32_t address);

// The slot rule: blank when its first bytes are all 0xFF, otherwise deleted
// when its flag byte is anything but 0xFF, otherwise live.
enum class SlotState { Blank, Deleted, Live };
SlotState slotState(const std::uint8_t* slot, std::size_t deletedOffset);

// Ids on flash: two bytes, low byte first.
inline unsigned readId(const std::uint8_t* at) {
    return at[0] | (at[1] << 8);
}
inline void writeId(std::uint8_t* at, unsigned id) {
    at[0] = static_cast<std::uint8_t>(id);
    at[1] = static_cast<std::uint8_t>(id >> 8);
}
