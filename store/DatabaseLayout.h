#pragma once

#include <cstddef>
#include <cstdint>

// The user and rights database in the top 2 MB of the flash, behind the flash
// node: where each area starts, how big its slots are and what each byte of a
// record holds. The store and its tests read the layout here.
namespace flashdb {

inline constexpr const char* NODE = "/dev/fl";

inline constexpr std::uint32_t REGION_START = 0x600000;
inline constexpr std::uint32_t REGION_SIZE = 0x200000;

// A slot is blank (and ends its area) when its first three bytes are 0xFF.
inline constexpr std::size_t BLANK_PREFIX = 3;
inline constexpr std::uint8_t LIVE = 0xFF;
inline constexpr std::uint8_t DELETED = 0x01;

// One area of fixed-size slots: slot k at start + k * slotSize, used while its
// start plus slotSize is at most limit.
struct Area {
    std::uint32_t start;
    std::uint32_t limit;
    std::uint32_t slotSize;
    std::uint32_t deletedOffset;

    constexpr std::uint32_t slots() const { return (limit - start) / slotSize; }
    constexpr bool fits(std::uint32_t address) const { return address + slotSize <= limit; }
};

// User record: id (low byte first), name and password (30 bytes each, the
// wire form of a name), priority, 0xFF fill, deleted flag.
inline constexpr Area USER_AREA{0x600000, 0x607FFE, 90, 89};
inline constexpr std::size_t USER_ID = 0;
inline constexpr std::size_t USER_NAME = 2;
inline constexpr std::size_t USER_PASSWORD = 32;
inline constexpr std::size_t USER_PRIORITY = 62;
inline constexpr std::size_t USER_FILL = 63;

// Permissions record: id and user id (low byte first), the server's UID (its
// 8 wire bytes), rights, a reserved byte, 0xFF fill, deleted flag.
inline constexpr Area PERMISSIONS_AREA{0x608000, 0x7FFFFE, 24, 23};
inline constexpr std::size_t PERMISSIONS_ID = 0;
inline constexpr std::size_t PERMISSIONS_USER_ID = 2;
inline constexpr std::size_t PERMISSIONS_SERVER = 4;
inline constexpr std::size_t PERMISSIONS_RIGHTS = 12;
inline constexpr std::size_t PERMISSIONS_RESERVED = 13;
inline constexpr std::size_t PERMISSIONS_FILL = 14;

// Ids are 16 bits on flash. 0xFFFF is never given: with a name or user id
// starting 0xFF it would make a record read as a blank slot.
inline constexpr unsigned FIRST_ID = 1;
inline constexpr unsigned LAST_ID = 0xFFFE;

// Found at the start of the region at start-up, it asks for the region to be
// erased (it is the first four bytes of user slot 0).
inline constexpr std::uint8_t WIPE_MARKER[4] = {0x12, 0x34, 0x56, 0x78};
// The user id whose record, in slot 0 with a name starting U+5678, would be
// the marker. It is never given.
inline constexpr unsigned MARKER_USER_ID = WIPE_MARKER[USER_ID] | WIPE_MARKER[USER_ID + 1] << 8;
// The region is erased by writing 0xFF over it a flash sector at a time: the
// driver then erases each sector once, as a whole, and moves nothing around.
inline constexpr std::size_t ERASE_BLOCK = 0x40000;
inline constexpr std::size_t ERASE_BLOCKS = 8;

static_assert(USER_AREA.slots() == 364);
static_assert(PERMISSIONS_AREA.slots() == 86015);
static_assert(USER_AREA.limit <= PERMISSIONS_AREA.start);
static_assert(PERMISSIONS_AREA.limit <= REGION_START + REGION_SIZE);
static_assert(ERASE_BLOCK * ERASE_BLOCKS == REGION_SIZE);
static_assert(MARKER_USER_ID == 0x3412 && USER_NAME == USER_ID + 2);
static_assert(USER_FILL < USER_AREA.deletedOffset &&
              PERMISSIONS_FILL < PERMISSIONS_AREA.deletedOffset);

}  // namespace flashdb
