/*
 * Runs each byte through a table of 256 remainders, indexed by the byte XORed with the top half of
 * the running value.
 */
#include "devicelink/Crc16.h"

#include <array>

namespace {

using Table = std::array<std::uint16_t, 256>;

Table buildTable() {
    Table table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        unsigned v = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts and becomes 0x11021 on
            // the eighth; the cast below keeps 0x1021.
            v = (v & 0x8000u) != 0 ? (v << 1) ^ static_cast<unsigned>(Crc16::POLYNOMIAL) : v << 1;
        }
        table[i] = static_cast<std::uint16_t>(v);
    }
    return table;
}

}  // namespace

const std::uint16_t* Crc16::createTable() {
    static const Table table = buildTable();
    return table.data();
}

std::uint16_t Crc16::step(std::uint16_t value, Ubyte b) {
    static const std::uint16_t* const table = createTable();
    return static_cast<std::uint16_t>(table[((value >> 8) ^ b) & 0xFF] ^ (value << 8));
}

void Crc16::update(const Ubyte* bytes, int count) {
    for (int i = 0; i < count; ++i) value_ = step(value_, bytes[i]);
}
