#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim::run::test {

// One row of a unit's link report as the client prints it: the serial
// number of the device's UID (empty when none) and the link's users.
struct LinkEntry {
    std::string serial;
    int users = 0;
};

// What a unit holds: its matrix as its board reports it (input port to
// output port) and its links as it reports them (by port).
struct UnitTables {
    std::map<int, int> switches;
    std::map<int, LinkEntry> links;
};

// The board's answer to `matrix`, or nothing when it is none.
std::optional<std::map<int, int>> readMatrix(const std::string& answer);
// The client's `links` output, or nothing when it holds no table.
std::optional<std::map<int, LinkEntry>> readLinks(const std::string& output);

// A cable between two units: the upper unit's CIP-side port to the lower
// unit's DOV-side port.
struct UnitCable {
    int upper, upperPort, lower, lowerPort;
    bool plugged;
};

// Unit to port to the serial number of the device that is there now (a
// port missing has nothing at its end).
using Devices = std::map<int, std::map<int, std::string>>;

// Where the tables disagree with each other or with the boards, one line
// each: a switch without its links' users, users without a switch, an
// output whose users are not its inputs' users, the two ends of a cable
// with different users, a device recorded that is not there or one that is
// there and not recorded. `units` is indexed by unit number less one.
std::vector<std::string> tableFaults(const std::vector<UnitTables>& units, const Devices& devices,
                                     const std::vector<UnitCable>& cables);

}  // namespace sim::run::test
