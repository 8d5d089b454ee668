/*
 * Turns the bytes of a unit's link report into rows and prints them as an aligned text table.
 * readLinkRows cuts the report into fixed-size links. renderLinkTable first hands the whole set of
 * rows to Switches, because what one port is switched to depends on the other ports in use; it
 * then makes the cells as text and measures them before it writes a line. HEADINGS and the cells
 * built in renderLinkTable share one column order, so the two have to change together.
 */
#include "sim/client/LinkTable.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <sstream>
#include <string>

#include "comms/Port.h"
#include "dezedu/Link.h"
#include "dezedu/UidPacket.h"

namespace sim::client {

namespace {

constexpr int COLUMNS = 7;
using Cells = std::array<std::string, COLUMNS>;

const Cells HEADINGS = {"PORT", "SIDE", "DEVICE", "NAME", "STATE", "USERS", "SWITCHED TO"};

// Offsets inside a link's wire form.
constexpr int STATE_BYTE = 1;
constexpr int DEVICE_BYTE = 2;
constexpr int COUNT_BYTE = 11;

Port::Side sideOf(int port) {
    // A row does not hold the unit's size, so the side is looked up in a map built with the
    // largest port counts.
    return PortMap(Port::MAX_DOV, Port::MAX_CIP).port(port).side();
}

// UNUSED, ERROR and a number that is no known state do not count as in use; such rows take no part
// in the switch deduction and show "-" there.
bool inUse(const LinkRow& row) {
    return row.state == Link::USED || row.state == Link::PRIV || row.state == Link::BIOS;
}

// A port in decimal, as the board and the client name ports.
std::string portText(int port) {
    return std::to_string(port);
}

// The port's own cell: in decimal, and in hex as the message prints above the
// table show it ("129 (0x81)").
std::string portCell(int port) {
    std::ostringstream os;
    // The decimal number goes out before std::hex, which stays set on the stream. The width of 2
    // holds for the one number after it, so port 1 gives "1 (0x01)".
    os << port << " (0x" << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << port
       << ")";
    return os.str();
}

std::string sideText(int port) {
    switch (sideOf(port)) {
        case Port::DOV:
            return "DOV";
        case Port::CIP:
            return "CIP";
        default:
            return "?";
    }
}

std::string deviceText(const UID& device) {
    if (device == UID()) return "-";
    std::ostringstream os;
    switch (device.getType()) {
        case UID::CIP:
            os << "CIP ";
            break;
        case UID::KEL:
            os << "KEL ";
            break;
        case UID::DOV:
            os << "DOV ";
            break;
        default:
            break;
    }
    os << device;
    return os.str();
}

std::string stateText(int state) {
    switch (state) {
        case Link::UNUSED:
            return "UNUSED";
        case Link::USED:
            return "USED";
        case Link::PRIV:
            return "PRIV";
        case Link::ERROR:
            return "ERROR";
        case Link::BIOS:
            return "BIOS";
        default:
            // A state byte outside the enum is shown as its number, so an unexpected report stays
            // readable.
            return std::to_string(state);
    }
}

std::string nameText(const UID& device, const DeviceNames& names) {
    const auto found = names.find(device);
    if (found == names.end()) return "-";
    std::ostringstream os;
    os << found->second;
    return os.str();
}

std::string portList(const std::vector<int>& ports) {
    std::string text;
    for (int port : ports) text += (text.empty() ? "" : ",") + portText(port);
    return text.empty() ? "?" : text;
}

// The report carries no switch. What it does tell: every input in use is
// switched to an output in use, so when only one output is in use, each input
// in use is switched to it. Otherwise the cell is "?".
class Switches {
public:
    // Needs the rows of the whole report: with one left out, a second output in use could go
    // unseen and of() would name a port it cannot know.
    explicit Switches(const std::vector<LinkRow>& rows) {
        for (const LinkRow& row : rows) {
            if (!inUse(row)) continue;
            if (sideOf(row.port) == Port::DOV) inputs_.push_back(row.port);
            if (sideOf(row.port) == Port::CIP) outputs_.push_back(row.port);
        }
    }

    std::string of(const LinkRow& row) const {
        if (!inUse(row)) return "-";
        const bool oneOutput = outputs_.size() == 1;
        switch (sideOf(row.port)) {
            case Port::DOV:
                // With ports 1 and 129 as the one input and the one output in use, row 1 shows
                // "129" and row 129 shows "1". A second output in use turns both into "?".
                return oneOutput ? portText(outputs_.front()) : "?";
            case Port::CIP:
                return oneOutput ? portList(inputs_) : "?";
            default:
                return "-";
        }
    }

private:
    std::vector<int> inputs_;
    std::vector<int> outputs_;
};

void writeRow(std::ostream& os, const Cells& cells,
              const std::array<std::size_t, COLUMNS>& widths) {
    std::string line;
    for (int i = 0; i < COLUMNS; ++i) {
        line += cells[static_cast<std::size_t>(i)];
        // The last cell gets no padding, so lines have no trailing blanks. The unsigned
        // subtraction cannot wrap, as a width is the largest size in its column: with "129 (0x81)"
        // the widest, "PORT" gets 10 + 2 - 4 = 8 blanks.
        if (i + 1 < COLUMNS)
            line.append(
                widths[static_cast<std::size_t>(i)] + 2 - cells[static_cast<std::size_t>(i)].size(),
                ' ');
    }
    os << line << '\n';
}

}  // namespace

std::vector<LinkRow> readLinkRows(const WireBytes& report) {
    std::vector<LinkRow> rows;
    const int count = report.entries(UidPacket::HEADER_SIZE, Link::WIRE_SIZE);
    for (int i = 0; i < count; ++i) {
        const int at = UidPacket::HEADER_SIZE + Link::WIRE_SIZE * i;
        rows.push_back(LinkRow{report.at(at), report.at(at + STATE_BYTE),
                               report.uid(at + DEVICE_BYTE), report.at(at + COUNT_BYTE)});
    }
    return rows;
}

void renderLinkTable(std::ostream& os, const std::vector<LinkRow>& rows, const DeviceNames& names) {
    if (rows.empty()) {
        os << "no links\n";
        return;
    }
    const Switches switches(rows);
    std::vector<Cells> table{HEADINGS};
    bool unknownSwitch = false;
    for (const LinkRow& row : rows) {
        table.push_back({portCell(row.port), sideText(row.port), deviceText(row.device),
                         nameText(row.device, names), stateText(row.state),
                         std::to_string(row.users), switches.of(row)});
        // back() is the SWITCHED TO cell; that column has to stay last for the footnote to follow
        // it.
        unknownSwitch = unknownSwitch || table.back().back() == "?";
    }
    std::array<std::size_t, COLUMNS> widths{};
    for (const Cells& cells : table) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], cells[i].size());
    }
    for (const Cells& cells : table) writeRow(os, cells, widths);
    if (unknownSwitch)
        os << "? : the link report does not say which of the ports in use this one is switched "
              "to\n";
}

}  // namespace sim::client
