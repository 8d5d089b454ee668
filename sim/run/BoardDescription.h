#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::run {

// A behavioural device at the far end of one port's cable.
struct PeerPlacement {
    enum Kind { CIP, DOV, KEL };
    Kind kind;
    int port;
    std::string name;
};

// A port whose cable goes to another unit's port, through a socket at `socket`
// (a host path): a CIP-side end listens there, a DOV-side end connects.
struct LinkPlacement {
    int port;
    std::string socket;
};

// What the simulated board of a run is: its ports and revisions, the identity
// given to a fresh unit, and which ports have a peer cabled. Written in the
// board root as plain lines (see DEFAULT_BOARD_DESCRIPTION).
struct BoardDescription {
    static constexpr int MAX_DOV_SIDE_PORTS = 16;
    static constexpr int MAX_CIP_SIDE_PORTS = 64;
    static constexpr int FIRST_CIP_SIDE_PORT = 129;
    static constexpr std::size_t MAX_NAME_LENGTH = 15;
    static constexpr int MAX_UNIT = 99;

    int dovSidePorts = 4;
    int cipSidePorts = 8;
    int hardwareRevision = 1;
    int syncMuxFpgaRevision = 1;
    int dataMuxFpgaRevision = 1;
    int dataLinkFpgaRevision = 1;
    std::array<std::uint8_t, 3> configDigits{0, 0, 1};
    std::string unitName = "KEL unit";
    // The unit's number in a rack, which sets its own serial number and its
    // peers' (so that no two units of a rack share one).
    int unit = 1;
    // Whether the description gives the number (`unit = N`, as a rack's
    // launcher writes it): the board's answers then name their unit.
    bool numbered = false;
    // The debug switches (ids 1 to 29) the board stores in the unit's EEPROM
    // at every start, every other one off; without them the stored ones stay.
    std::optional<std::vector<int>> debugSwitches;
    std::vector<PeerPlacement> peers;
    std::vector<LinkPlacement> links;
};

// The description written into a board root that has none.
extern const char* const DEFAULT_BOARD_DESCRIPTION;

// Reads a description: `key = value` lines, peer lines `cip PORT [NAME]`,
// `dov PORT [NAME]` and `kel PORT [NAME]`, `debug = ID ...` (none for all
// off), cables to another unit `link PORT SOCKET`, blank lines and `#`
// comments.
// Null, with `error` naming the line and what is wrong with it, when any line
// is bad.
std::optional<BoardDescription> parseBoardDescription(const std::string& text, std::string& error);

}  // namespace sim::run
