#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "dezedu/UidPacket.h"

// A list of entries sent in two forms. `Entries` is the UidPacket that holds
// the entries and reads and writes them in entries of Entries::ENTRY_SIZE
// bytes (readEntries with a count, writeEntries, entryCount); its field
// constructor takes the type, the stream size, the destination, its lists and
// how many entries to keep at most.

// One chunk of a list for a unit: whether it is the last chunk, how many
// entries it carries, then MAX slots, unused ones 0.
template <class Entries, int MAX>
class ListChunkPacket : public Entries {
public:
    static constexpr int MAX_ENTRIES = MAX;
    // The slots follow the flag and the count.
    static constexpr int STREAM_SIZE = UidPacket::HEADER_SIZE + 2 + MAX * Entries::ENTRY_SIZE;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override {
        WireWriter wire = this->writeHeader(out);
        wire.flag(lastPacket).byte(getCount());
        this->writeEntries(wire);
        wire.reserved((MAX - getCount()) * Entries::ENTRY_SIZE);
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
    explicit ListChunkPacket(const WireBytes& bytes) : Entries(bytes, STREAM_SIZE) {
        WireReader wire = Entries::payload(bytes);
        int count = 0;
        wire.flag(lastPacket).byte(count);
        this->readEntries(wire, this->clampCount(count, MAX));
    }

private:
    std::uint32_t lastPacket = 0;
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
        WireWriter wire = this->writeHeader(out);
        this->writeEntries(wire);
    }

protected:
    template <class... Lists>
    ListNetPacket(std::uint32_t type, const UID& destination, const Lists&... lists)
        : Entries(type, 0, destination, lists..., std::numeric_limits<std::size_t>::max()) {
        this->setListLength(static_cast<std::size_t>(this->entryCount()));
    }
    explicit ListNetPacket(const WireBytes& bytes) : Entries(bytes, UidPacket::HEADER_SIZE) {
        WireReader wire = Entries::payload(bytes);
        this->readEntries(wire, wire.entries(Entries::ENTRY_SIZE));
    }
};
