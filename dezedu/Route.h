#pragma once

#include <cstdint>
#include <ostream>

// The path of one user's connection: eight port hops from the computer's end
// to the user station's end, a (CIP-side, DOV-side) pair for each of up to
// three units at hops (1,2), (3,4) and (5,6). A hop of 0 is not filled.
class Route {
public:
    static constexpr int HOPS = 8;
    static constexpr int WIRE_SIZE = 8;

    // No hop filled.
    Route() = default;
    Route(std::uint32_t hop0, std::uint32_t hop1, std::uint32_t hop2, std::uint32_t hop3);
    Route(std::uint32_t hop0, std::uint32_t hop1);
    explicit Route(const std::uint8_t* bytes);

    std::uint32_t getHop(int index) const { return hops[index]; }
    void setHop(int index, std::uint32_t value) { hops[index] = value; }
    // Adds one more unit's pair; false when the route already spans three units.
    bool addHop(std::uint32_t out, std::uint32_t in);

    void getBytes(std::uint8_t* bytes) const;

private:
    std::uint32_t hops[HOPS] = {};
};

// " Route[0x1:0x81:...]"; leaves the stream in hexadecimal, as callers expect.
std::ostream& operator<<(std::ostream& os, const Route& route);
