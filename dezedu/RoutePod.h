/*
 * Puts one purpose code on top of OneBytePacket, which holds and carries it; RoutePodKel adds only
 * the dispatch through process().
 */
#pragma once

#include <ostream>

#include "dezedu/BytePayload.h"

// Negotiates the keyboard/mouse path: the mating call towards the CIP and the
// grant or refusal towards the DOV.
class RoutePod : public OneBytePacket {
public:
    static constexpr std::uint32_t TYPE = 0x57;

    enum Purpose : std::uint32_t {
        NO_ACTIVE_USER = 0,
        PORT1_ACTIVE = 1,
        PORT2_ACTIVE = 2,
        GRANTED_PORT1 = 17,
        GRANTED_PORT2 = 18,
        MATING_CALL = 153,
    };

    RoutePod(const UID& destination, const UID& source, std::uint32_t purpose)
        : OneBytePacket(TYPE, destination, source, purpose) {}
    RoutePod(const UID& destination, std::uint32_t purpose)
        : OneBytePacket(TYPE, destination, purpose) {}
    // TYPE is not passed here, so the choice of this class for the bytes is made by the caller.
    explicit RoutePod(const WireBytes& bytes) : OneBytePacket(bytes) {}

    // Returned as the plain number, so a code outside Purpose comes through unchanged.
    std::uint32_t getPurpose() const { return value; }
    void setPurpose(std::uint32_t purpose) { value = purpose; }
};

class RoutePodKel : public RoutePod {
public:
    using RoutePod::RoutePod;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const RoutePod& message);
