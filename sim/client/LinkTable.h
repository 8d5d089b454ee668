#pragma once

#include <map>
#include <ostream>
#include <vector>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"
#include "dezedu/WireBytes.h"

namespace sim::client {

// One link of a unit's link report: the port, the link's state, the device
// on its cable and the number of users.
struct LinkRow {
    int port = 0;
    int state = 0;
    UID device;
    int users = 0;
};

// The links of a received KelReportNet, in the report's order. The message
// class keeps no device of a link, so the rows are read from the bytes.
std::vector<LinkRow> readLinkRows(const WireBytes& report);

// The names the unit gave for devices (its server list names the computers).
using DeviceNames = std::map<UID, UnicodeString>;

// The rows as a table: port, side, device, name, state, users, and what the
// port is switched to as far as the report tells it.
void renderLinkTable(std::ostream& os, const std::vector<LinkRow>& rows, const DeviceNames& names);

}  // namespace sim::client
