#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "dezedu/UidPacket.h"

// A list of entries sent in two forms. `Entries` is the UidPacket that holds
// the entries and reads and writes them in slots of Entries::ENTRY_SIZE bytes
// (readEntries, writeEntries, entryCount); its field constructor takes the
// type, the stream size, the destination, its lists and how many entries to
// keep at most.

// One chunk of a list for a unit: whether it is the last chunk (byte 20), how
// many entries it carries (byte 21), then MAX slots from byte 22, unused ones 0.
template <class Entries, int MAX>
class ListChunkPacket : public Entries {
public:
    static constexpr int MAX_ENTRIES = MAX;
    static constexpr int FIRST_ENTRY = 22;
    static constexpr int STREAM_SIZE = FIRST_ENTRY + MAX * Entries::ENTRY_SIZE;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override {
        std::fill(out, out + STREAM_SIZE, 0);
        UidPacket::toStream(out);
        out[20] = Packet::flagByte(lastPacket);
        out[21] = getCount();
        this->writeEntries(out, FIRST_ENTRY);
    }

    std::uint32_t isLastPacket() const { return lastPacket; }
    std::uint8_t getCount() const { return static_cast<std::uint8_t>(this->entryCount()); }

protected:
    // Entries beyond the MAX slots are not carried.
    template <class... Lists>
    ListChunkPacket(std::uint32_t type, const UID& destination, std::uint32_t isLastPacket,
                    const Lists&... lists)
        : Entries(type, STREAM_SIZE, destination, lists..., MAX), lastPacket(isLastPacket) {}
    // A count above MAX is clamped.
    explicit ListChunkPacket(const WireBytes& bytes)
        : Entries(bytes, STREAM_SIZE), lastPacket(bytes.flag(20)) {
        this->readEntries(bytes, FIRST_ENTRY, this->clampCount(bytes.at(21), MAX));
    }

private:
    std::uint32_t lastPacket;
};

// A whole list in one message for the management software: the entries follow
// the UIDs, and their number comes from the message's length.
template <class Entries>
class ListNetPacket : public Entries {
public:
    int getStreamSize() const override {
        return UidPacket::HEADER_SIZE + Entries::ENTRY_SIZE * this->entryCount();
    }
    void toStream(std::uint8_t* out) const override {
        UidPacket::toStream(out);
        this->writeEntries(out, UidPacket::HEADER_SIZE);
    }

protected:
    template <class... Lists>
    ListNetPacket(std::uint32_t type, const UID& destination, const Lists&... lists)
        : Entries(type, 0, destination, lists..., std::numeric_limits<std::size_t>::max()) {
        this->setListLength(static_cast<std::size_t>(this->entryCount()));
    }
    explicit ListNetPacket(const WireBytes& bytes) : Entries(bytes, UidPacket::HEADER_SIZE) {
        this->readEntries(bytes, UidPacket::HEADER_SIZE,
                          bytes.entries(UidPacket::HEADER_SIZE, Entries::ENTRY_SIZE));
    }
};
