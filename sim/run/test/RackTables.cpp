/*
 * Turns the printed text of a unit's matrix and link report into maps keyed by port, then
 * cross-checks those maps. The two readers return nullopt for text that is not the expected
 * report, which keeps "no report" apart from a report with nothing in it. The comparison takes
 * each unit by itself first, switches against user counts and then recorded serials against the
 * devices present, and compares the two ends of each cable last. It collects faults as text and
 * carries on, so one wrong count can show up in several lines.
 */
#include "RackTables.h"

#include <cctype>
#include <sstream>

namespace sim::run::test {

namespace {

// CIP-side ports are numbered from here.
constexpr int FIRST_CIP_SIDE_PORT = 129;

// A table row's cells: apart by two spaces or more.
std::vector<std::string> cellsOf(const std::string& line) {
    // Single spaces stay inside a cell, so "129 (0x81)" and "Server 1" each remain whole. A line
    // that starts with two spaces gets an empty first cell, which is why readLinks tests cells[0]
    // for emptiness before looking at its first character.
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t gap = line.find("  ", at);
        if (gap == std::string::npos) gap = line.size();
        cells.push_back(line.substr(at, gap - at));
        at = line.find_first_not_of(' ', gap);
        if (at == std::string::npos) break;
    }
    return cells;
}

std::string where(int unit, int port) {
    return "unit " + std::to_string(unit) + " port " + std::to_string(port);
}

}  // namespace

std::optional<std::map<int, int>> readMatrix(const std::string& answer) {
    const std::string lead = "board: matrix:";
    const std::size_t at = answer.find(lead);
    if (at == std::string::npos) return std::nullopt;
    std::map<int, int> switches;
    // "IN->OUT SETTINGS, ..." or "nothing switched".
    std::istringstream words(answer.substr(at + lead.size()));
    // Only words holding an arrow count, so the settings words after each pair fall away. In
    // "1->129 video and pod, 2->130 video" the pairs 1 to 129 and 2 to 130 are kept. With "nothing
    // switched" no word matches and the map comes back empty, not nullopt.
    for (std::string word; words >> word;) {
        const std::size_t arrow = word.find("->");
        if (arrow == std::string::npos) continue;
        switches[std::stoi(word.substr(0, arrow))] = std::stoi(word.substr(arrow + 2));
    }
    return switches;
}

std::optional<std::map<int, LinkEntry>> readLinks(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    bool table = false;
    std::map<int, LinkEntry> links;
    while (std::getline(lines, line)) {
        if (line == "no links") return links;
        const std::vector<std::string> cells = cellsOf(line);
        // Rows count only after this header; the header itself is then passed over because its
        // first cell does not start with a digit.
        if (!cells.empty() && cells[0] == "PORT") table = true;
        // PORT, SIDE, DEVICE, NAME, STATE, USERS, SWITCHED TO.
        // The port in decimal, then in hex: "129 (0x81)".
        if (!table || cells.size() != 7 || cells[0].empty() ||
            !std::isdigit(static_cast<unsigned char>(cells[0][0]))) {
            continue;
        }
        LinkEntry entry;
        entry.users = std::stoi(cells[5]);
        // "KIND [FAMILY:SITE:YEAR:SERIAL:TYPE:SUBTYPE]", or "-".
        const std::size_t open = cells[2].find('[');
        if (open != std::string::npos) {
            std::istringstream fields(cells[2].substr(open + 1));
            // Each getline overwrites the last, so the fourth field is what stays: from
            // "0x01:0x0A:0x26:100001:0x40:0x41" that is "100001".
            for (int i = 0; i < 4; ++i) std::getline(fields, entry.serial, ':');
        }
        // std::stoi stops at the first character that is no digit, so "129 (0x81)" gives 129.
        links[std::stoi(cells[0])] = entry;
    }
    if (!table) return std::nullopt;
    return links;
}

std::vector<std::string> tableFaults(const std::vector<UnitTables>& units, const Devices& devices,
                                     const std::vector<UnitCable>& cables) {
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const int unit = static_cast<int>(i) + 1;
        const UnitTables& tables = units[i];
        // A port without a link row counts as having no users, so a switch to or from it is
        // reported too.
        auto users = [&](int port) {
            const auto link = tables.links.find(port);
            return link == tables.links.end() ? 0 : link->second.users;
        };
        std::map<int, int> carried;  // output port to the users of the inputs switched to it
        for (const auto& [in, out] : tables.switches) {
            if (users(in) == 0 || users(out) == 0) {
                faults.push_back(where(unit, in) + " is switched to " + std::to_string(out) +
                                 " but its link has " + std::to_string(users(in)) +
                                 " users and the output's " + std::to_string(users(out)));
            }
            // Several inputs may share an output, so their users add up: inputs 1 and 2 with one
            // user each, both switched to 129, require 129 to show 2. The sums must be complete
            // before the link loop below reads them.
            carried[out] += users(in);
        }
        for (const auto& [port, link] : tables.links) {
            if (port < FIRST_CIP_SIDE_PORT && link.users != 0 && tables.switches.count(port) == 0) {
                faults.push_back(where(unit, port) + " has " + std::to_string(link.users) +
                                 " users but is switched to nothing");
            }
            // An output that no input is switched to gets a sum of 0 from the map, so users left
            // on it are reported.
            if (port >= FIRST_CIP_SIDE_PORT && link.users != carried[port]) {
                faults.push_back(where(unit, port) + " has " + std::to_string(link.users) +
                                 " users, the inputs switched to it " +
                                 std::to_string(carried[port]));
            }
        }
        const auto present = devices.find(unit);
        // An empty string stands for no device, both for an unlisted unit and for an unlisted
        // port.
        auto there = [&](int port) -> std::string {
            if (present == devices.end()) return "";
            const auto device = present->second.find(port);
            return device == present->second.end() ? "" : device->second;
        };
        for (const auto& [port, link] : tables.links) {
            if (!link.serial.empty() && link.serial != there(port)) {
                faults.push_back(where(unit, port) + " records device " + link.serial +
                                 ", which is not there" +
                                 (there(port).empty() ? "" : " (" + there(port) + " is)"));
            }
        }
        if (present == devices.end()) continue;
        for (const auto& [port, serial] : present->second) {
            const auto link = tables.links.find(port);
            // Only a missing record is reported here; a record with a different serial was already
            // reported by the loop above.
            if (link == tables.links.end() || link->second.serial.empty()) {
                faults.push_back(where(unit, port) + ": device " + serial +
                                 " is there but not recorded");
            }
        }
    }
    for (const UnitCable& cable : cables) {
        // A cable that is unplugged or leads to a unit beyond those given has no two ends to
        // compare. Unit numbers start at 1, hence the less one below.
        if (!cable.plugged || cable.upper > static_cast<int>(units.size()) ||
            cable.lower > static_cast<int>(units.size())) {
            continue;
        }
        const auto& upper = units[static_cast<std::size_t>(cable.upper - 1)].links;
        const auto& lower = units[static_cast<std::size_t>(cable.lower - 1)].links;
        const auto up = upper.find(cable.upperPort);
        const auto down = lower.find(cable.lowerPort);
        const int upUsers = up == upper.end() ? 0 : up->second.users;
        const int downUsers = down == lower.end() ? 0 : down->second.users;
        if (upUsers != downUsers) {
            faults.push_back("the cable from " + where(cable.upper, cable.upperPort) + " to " +
                             where(cable.lower, cable.lowerPort) + " has " +
                             std::to_string(upUsers) + " users above and " +
                             std::to_string(downUsers) + " below");
        }
    }
    return faults;
}

}  // namespace sim::run::test
