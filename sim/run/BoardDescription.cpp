/*
 * Turns the text of a board description into a BoardDescription, or into one error message that
 * names the line. The parser takes the lines in order: settings go straight into the board, while
 * peers and links are checked for form and put aside. Once all lines are read, finish() checks
 * those ports against the final port counts and adds them to the board. The first error ends the
 * parse, and the half-filled board is then discarded.
 */
#include "sim/run/BoardDescription.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>

#include "platform/EepromLayout.h"

namespace sim::run {

// The settings repeat the defaults of BoardDescription, so an empty description gives the same
// board without the three peers.
const char* const DEFAULT_BOARD_DESCRIPTION =
    "# The simulated board of `make run`. Peers: cip PORT [NAME], dov PORT [NAME],\n"
    "# kel PORT [NAME]; DOV-side ports are 1 to dov_ports, CIP-side ports 129 on.\n"
    "dov_ports = 4\n"
    "cip_ports = 8\n"
    "hardware_revision = 1\n"
    "sync_mux_fpga_revision = 1\n"
    "data_mux_fpga_revision = 1\n"
    "data_link_fpga_revision = 1\n"
    "# Given to a fresh unit only: its configuration digits and name.\n"
    "config = 001\n"
    "name = KEL unit\n"
    "dov 1 Station 1\n"
    "cip 129 Server 1\n"
    "cip 130 Server 2\n";

namespace {

// For a blank string the forward search stops at the end and the backward one at the beginning, so
// begin < end fails and the result is empty. The unsigned char matters because isspace() is
// undefined for negative values.
std::string trim(const std::string& s) {
    const auto notBlank = [](unsigned char c) { return std::isspace(c) == 0; };
    auto begin = std::find_if(s.begin(), s.end(), notBlank);
    auto end = std::find_if(s.rbegin(), s.rend(), notBlank).base();
    return begin < end ? std::string(begin, end) : std::string();
}

// A decimal number from low to high, nothing else.
std::optional<int> number(const std::string& text, int low, int high) {
    // Six digits at most keep std::stoi from overflowing. Signs and inner blanks are refused, but
    // leading zeros pass: "001" is 1.
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Length is counted in bytes, and only 0x20 to 0x7E pass, so accented letters are refused.
bool validName(const std::string& name) {
    return !name.empty() && name.size() <= BoardDescription::MAX_NAME_LENGTH &&
           std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// A peer or a link, and the line it came from.
struct PortLine {
    std::optional<PeerPlacement> peer;
    std::optional<LinkPlacement> link;
    int line;

    // Relies on exactly one of the two being set, as peer() and link() do.
    int port() const { return peer ? peer->port : link->port; }
};

// Call line() for each line in order, then finish() once, and stop at the first false. The board
// and the error text belong to the caller and must outlive the parser.
class Parser {
public:
    Parser(BoardDescription& board, std::string& error) : board_(board), error_(error) {}

    bool line(int lineNumber, const std::string& raw) {
        line_ = lineNumber;
        // The comment is cut off first, so no value or name can contain '#'.
        const std::string text = trim(raw.substr(0, raw.find('#')));
        if (text.empty()) return true;
        // Any '=' makes the line a setting: "dov 1 A=B" is refused as the unknown setting 'dov 1
        // A'.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            return setting(trim(text.substr(0, equals)), trim(text.substr(equals + 1)));
        return peer(text);
    }

    // The peers against the final port counts.
    bool finish() {
        // Maps each port to the line that took it. This waits for the end of the text because
        // dov_ports or cip_ports may come after the peers they affect.
        std::map<int, int> taken;
        for (const PortLine& p : ports_) {
            // Makes fail() name the line of this peer or link, not the last line read.
            line_ = p.line;
            const int port = p.port();
            // With 4 and 8 ports, the DOV side is 1 to 4 and the CIP side 129 to 136.
            const bool dovSide = port >= 1 && port <= board_.dovSidePorts;
            const bool cipSide = port >= BoardDescription::FIRST_CIP_SIDE_PORT &&
                                 port < BoardDescription::FIRST_CIP_SIDE_PORT + board_.cipSidePorts;
            if (!dovSide && !cipSide)
                return fail("port " + std::to_string(port) + " is not on the board");
            // Empty for a link, so neither comparison below matches and a link may use either
            // side. A KEL peer may too.
            const std::optional<PeerPlacement::Kind> kind =
                p.peer ? std::optional(p.peer->kind) : std::nullopt;
            if (kind == PeerPlacement::CIP && !cipSide)
                return fail("a computer's pod is cabled to a CIP-side port");
            if (kind == PeerPlacement::DOV && !dovSide)
                return fail("a user station is cabled to a DOV-side port");
            // emplace() keeps the first entry when the port is taken, so the message gives the
            // line of the earlier peer or link.
            if (!taken.emplace(port, p.line).second) {
                return fail("port " + std::to_string(port) + " already has a peer (line " +
                            std::to_string(taken[port]) + ")");
            }
            if (p.peer) board_.peers.push_back(*p.peer);
            if (p.link) board_.links.push_back(*p.link);
        }
        return true;
    }

private:
    bool setting(const std::string& key, const std::string& value) {
        // The lambdas refer to `value` and are run before this call returns, so the references
        // stay valid.
        const std::map<std::string, std::function<bool()>> settings = {
            {"dov_ports",
             [&] {
                 return count(value, BoardDescription::MAX_DOV_SIDE_PORTS, board_.dovSidePorts);
             }},
            {"cip_ports",
             [&] {
                 return count(value, BoardDescription::MAX_CIP_SIDE_PORTS, board_.cipSidePorts);
             }},
            {"hardware_revision", [&] { return revision(value, board_.hardwareRevision); }},
            {"sync_mux_fpga_revision", [&] { return revision(value, board_.syncMuxFpgaRevision); }},
            {"data_mux_fpga_revision", [&] { return revision(value, board_.dataMuxFpgaRevision); }},
            {"data_link_fpga_revision",
             [&] { return revision(value, board_.dataLinkFpgaRevision); }},
            {"config", [&] { return config(value); }},
            {"name",
             [&] { return validName(value) ? (board_.unitName = value, true) : fail(badName()); }},
            {"unit", [&] { return unit(value); }},
            {"debug", [&] { return debug(value); }},
        };
        auto it = settings.find(key);
        if (it == settings.end()) return fail("unknown setting '" + key + "'");
        // A setting given twice is not an error; the later line wins.
        return it->second();
    }

    bool count(const std::string& value, int most, int& out) {
        const std::optional<int> n = number(value, 1, most);
        if (!n) return fail("a port count is a number from 1 to " + std::to_string(most));
        // Written only once the value has passed, so a bad line leaves the default.
        out = *n;
        return true;
    }

    bool revision(const std::string& value, int& out) {
        const std::optional<int> n = number(value, 0, 255);
        if (!n) return fail("a revision is a number from 0 to 255");
        out = *n;
        return true;
    }

    bool config(const std::string& value) {
        // The length needs its own check because number() would also take "1" or "0001".
        if (value.size() != board_.configDigits.size() || !number(value, 0, 999)) {
            return fail("config is three decimal digits, e.g. 001");
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Stores the digit's value, not its character: "001" becomes 0, 0, 1.
            board_.configDigits[i] = static_cast<std::uint8_t>(value[i] - '0');
        }
        return true;
    }

    bool unit(const std::string& value) {
        const std::optional<int> n = number(value, 1, BoardDescription::MAX_UNIT);
        if (!n)
            return fail("a unit number is a number from 1 to " +
                        std::to_string(BoardDescription::MAX_UNIT));
        board_.unit = *n;
        // Set even for `unit = 1`, which is how that differs from a description that leaves the
        // default.
        board_.numbered = true;
        return true;
    }

    bool debug(const std::string& value) {
        std::istringstream words(value);
        std::vector<int> ids;
        // Ids are separated by blanks; "1,2" is a single word and is refused.
        for (std::string word; words >> word;) {
            const std::optional<int> id = number(word, 1, platform::eeprom::MAX_STORED_SWITCH);
            if (!id) {
                return fail("debug is a list of debug switch ids from 1 to " +
                            std::to_string(platform::eeprom::MAX_STORED_SWITCH));
            }
            ids.push_back(*id);
        }
        // An empty value still sets the list, which means all switches off. Without a debug line
        // the optional stays empty.
        board_.debugSwitches = ids;
        return true;
    }

    std::optional<int> portNumber(const std::string& port) {
        // Accepts 1 to 192 (129 + 64 - 1). Numbers between the two sides, such as 100, pass here
        // and are refused in finish().
        const std::optional<int> n = number(
            port, 1,
            BoardDescription::FIRST_CIP_SIDE_PORT + BoardDescription::MAX_CIP_SIDE_PORTS - 1);
        if (!n) fail("'" + port + "' is no port number");
        return n;
    }

    bool link(std::istringstream& words) {
        std::string port, socket, rest;
        // Words that are missing stay empty, and `rest` is there to catch one too many.
        words >> port >> socket >> rest;
        const std::optional<int> n = portNumber(port);
        if (!n) return false;
        if (socket.empty() || !rest.empty())
            return fail("a link is 'link PORT SOCKET', the socket a path without blanks");
        ports_.push_back({std::nullopt, LinkPlacement{*n, socket}, line_});
        return true;
    }

    bool peer(const std::string& text) {
        std::istringstream words(text);
        std::string kind, port;
        words >> kind;
        // Handed over before the port is read, because link() takes its own port from the same
        // stream.
        if (kind == "link") return link(words);
        words >> port;
        const std::map<std::string, PeerPlacement::Kind> kinds = {
            {"cip", PeerPlacement::CIP}, {"dov", PeerPlacement::DOV}, {"kel", PeerPlacement::KEL}};
        auto it = kinds.find(kind);
        if (it == kinds.end()) {
            return fail(
                "expected 'key = value', a peer line (cip, dov or kel PORT [NAME]) or link PORT "
                "SOCKET");
        }
        const std::optional<int> n = portNumber(port);
        if (!n) return false;
        std::string name;
        // Takes the remainder of the line, so a name may contain blanks: "dov 1 Station 1" gives
        // "Station 1".
        std::getline(words, name);
        name = trim(name);
        if (name.empty()) {
            // Indexed by PeerPlacement::Kind, so the order must follow that enum. "kel 129" is
            // named "KEL 129".
            static const char* const LABELS[] = {"CIP", "DOV", "KEL"};
            name = std::string(LABELS[it->second]) + " " + std::to_string(*n);
        }
        if (!validName(name)) return fail(badName());
        ports_.push_back({PeerPlacement{it->second, *n, name}, std::nullopt, line_});
        return true;
    }

    static std::string badName() {
        return "a name is 1 to " + std::to_string(BoardDescription::MAX_NAME_LENGTH) +
               " printable characters";
    }

    // Returns false so that a caller can report and leave in one statement.
    bool fail(const std::string& what) {
        error_ = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    BoardDescription& board_;
    std::string& error_;
    int line_ = 0;
    std::vector<PortLine> ports_;
};

}  // namespace

std::optional<BoardDescription> parseBoardDescription(const std::string& text, std::string& error) {
    BoardDescription board;
    Parser parser(board, error);
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Lines count from 1, blank and comment lines included, so the number in an error matches
        // the text.
        if (!parser.line(++number, line)) return std::nullopt;
    }
    if (!parser.finish()) return std::nullopt;
    return board;
}

}  // namespace sim::run
