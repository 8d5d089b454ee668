/*
 * Holds a route as eight hop numbers, copies it to and from one byte per hop, and prints it in
 * hexadecimal.
 */
#include "dezedu/Route.h"

#include "diag/StreamState.h"

Route::Route(std::uint32_t hop0, std::uint32_t hop1, std::uint32_t hop2, std::uint32_t hop3)
    : hops{hop0, hop1, hop2, hop3} {}

Route::Route(std::uint32_t hop0, std::uint32_t hop1) : hops{hop0, hop1} {}

Route::Route(const std::uint8_t* bytes) {
    for (int i = 0; i < HOPS; ++i) hops[i] = bytes[i];
}

bool Route::addHop(std::uint32_t out, std::uint32_t in) {
    // Tries hops 4 and 5, then 6 and 7, testing only the first of each pair for 0. Hops 0 to 3 are
    // never changed here.
    for (int pair = 4; pair < HOPS; pair += 2) {
        if (hops[pair] == 0) {
            hops[pair] = out;
            hops[pair + 1] = in;
            return true;
        }
    }
    return false;
}

void Route::getBytes(std::uint8_t* bytes) const {
    // Only the low eight bits are written: 0x181 becomes 0x81.
    for (int i = 0; i < HOPS; ++i) bytes[i] = static_cast<std::uint8_t>(hops[i]);
}

std::ostream& operator<<(std::ostream& os, const Route& route) {
    StreamState restore(os);
    os << std::uppercase << std::hex << " Route[0x" << route.getHop(0);
    for (int i = 1; i < Route::HOPS; ++i) os << ":0x" << route.getHop(i);
    return os << "]";
}
