#include "sim/board/DovUpdateForms.h"

namespace sim::dovupdate {

namespace {
constexpr std::uint8_t FIRMWARE_TRANSFER = 1;
// Payload offsets: the sub-type, the sector number (high byte first), the
// sector's bytes.
constexpr std::size_t SUB_TYPE = 4;
constexpr std::size_t SECTOR_NUMBER = 5;
constexpr std::size_t SECTOR_BYTES = 7;
// The count of a sector request: the sub-type and the number.
constexpr std::uint8_t REQUEST_COUNT = 3;
}  // namespace

peer::Bytes sectorRequest(int number) {
    return {FIRMWARE_TRANSFER,
            0,
            0,
            REQUEST_COUNT,
            SECTOR_REQUEST,
            static_cast<std::uint8_t>(number >> 8),
            static_cast<std::uint8_t>(number)};
}

std::optional<std::uint8_t> subType(const peer::Bytes& transfer) {
    if (transfer.size() <= SUB_TYPE) return std::nullopt;
    return transfer[SUB_TYPE];
}

std::optional<Sector> sectorData(const peer::Bytes& transfer) {
    if (subType(transfer) != SECTOR_DATA || transfer.size() < SECTOR_BYTES + SECTOR_SIZE)
        return std::nullopt;
    return Sector{transfer[SECTOR_NUMBER] << 8 | transfer[SECTOR_NUMBER + 1],
                  peer::Bytes(transfer.begin() + SECTOR_BYTES, transfer.end())};
}

}  // namespace sim::dovupdate
