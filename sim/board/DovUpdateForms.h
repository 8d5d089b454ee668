#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/board/PeerFrame.h"

namespace sim {

// The packets in which the unit writes a firmware image into a DOV, as the
// DOV reads and writes them: command codes, and the payloads (the bytes after
// the command code) of transfer messages, which hold the transfer type 1,
// block 0, the count of the bytes after it, a sub-type and its fields.
namespace dovupdate {

constexpr std::uint8_t PING = 0x70;
constexpr std::uint8_t ECHO = 0x71;
constexpr std::uint8_t UPGRADE_REQUEST = 0x45;
constexpr std::uint8_t TRANSFER = 0x06;

constexpr std::uint8_t SECTOR_DATA = 0x12;
constexpr std::uint8_t SECTOR_REQUEST = 0x13;
constexpr std::uint8_t TRANSFER_COMPLETE = 0x14;
constexpr std::size_t SECTOR_SIZE = 128;

struct Sector {
    int number;
    peer::Bytes data;
};

// The payload of a request for a sector.
peer::Bytes sectorRequest(int number);
// The sub-type of a transfer message; nothing when it is too short to hold one.
std::optional<std::uint8_t> subType(const peer::Bytes& transfer);
// The sector a transfer message carries; nothing for another sub-type or a
// message cut short.
std::optional<Sector> sectorData(const peer::Bytes& transfer);

}  // namespace dovupdate
}  // namespace sim
