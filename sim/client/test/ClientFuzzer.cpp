// libFuzzer entry for what the client reads from the network: arbitrary bytes
// as one answer. Properties besides the sanitizers' (no read past the bytes,
// no crash):
// - the messages taken are whole and are slices of the bytes, in order and
//   apart, each its own bytes unchanged;
// - the same bytes as a link report give one row per whole link, and the
//   table has a line for each below its headings.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "dezedu/Link.h"
#include "dezedu/UidPacket.h"
#include "sim/client/LinkTable.h"
#include "sim/client/ReceivedMessages.h"

namespace {

void check(bool property) {
    if (!property) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ostringstream err;
    const std::uint8_t* rest = data;
    const std::uint8_t* end = data + size;
    for (const sim::client::ReceivedMessage& message :
         sim::client::readMessages(data, size, "the unit", err)) {
        check(message.packet != nullptr && message.packet->isWhole());
        const std::uint8_t* at = std::search(rest, end, message.bytes.begin(), message.bytes.end());
        check(at != end);
        rest = at + message.bytes.size();
    }

    const WireBytes report(data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
    const std::vector<sim::client::LinkRow> rows = sim::client::readLinkRows(report);
    check(rows.size() ==
          static_cast<std::size_t>(report.entries(UidPacket::HEADER_SIZE, Link::WIRE_SIZE)));
    std::ostringstream table;
    sim::client::renderLinkTable(table, rows, {});
    const std::string text = table.str();
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    check(rows.empty() ? text == "no links\n"
                       : lines == rows.size() + 1 || lines == rows.size() + 2);
    return 0;
}
