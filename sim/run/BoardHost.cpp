/*
 * Builds a simulated board from a description and carries out operator commands on it. The
 * constructor unplugs every port, then puts a device with its link, or a bridge to another unit,
 * on the ports the description names. A command line goes through `command` to `perform`, which
 * parses the words and calls one method per verb; the method acts on a station, a cable or a
 * bridge and words the answer. Route commands share `requests_`: `request` records what a station
 * asked for, and `outcome` later holds that against the board's matrix to tell whether the switch
 * was really made.
 */
#include "sim/run/BoardHost.h"

#include <sstream>
#include <stdexcept>
#include <thread>

#include "dezedu/RouteNames.h"
#include "dezedu/UnicodeString.h"
#include "platform/DriverRecords.h"
#include "sim/board/UpgradingCip.h"
#include "sim/run/Provisioning.h"

namespace sim::run {

namespace {

// Family 1, site 10, made in 2026.
constexpr std::uint8_t FAMILY = 0x01;
constexpr std::uint8_t SITE = 10;
// Kept as an offset from 1988, here 38, so that the year fits the one byte the UID has for it.
constexpr std::uint8_t YEAR = 2026 - 1988;

// Packs two decimal digits into one byte, tens in the high half: 29 becomes 0x29. The argument
// must be 0 to 99, which is why peerUid cuts the serial number into pairs of digits.
std::uint8_t bcd(int twoDigits) {
    return static_cast<std::uint8_t>((twoDigits / 10) << 4 | twoDigits % 10);
}

const char* kindName(PeerPlacement::Kind kind) {
    // Indexed by the kind's value, so the names must stand in the order of PeerPlacement::Kind.
    static const char* const NAMES[] = {"cip", "dov", "kel"};
    return NAMES[kind];
}

std::unique_ptr<PeerDevice> makeDevice(const PeerPlacement& peer, int unit, Cable& cable) {
    const UID uid = BoardHost::peerUid(peer, unit);
    const UnicodeString name(peer.name);
    switch (peer.kind) {
        case PeerPlacement::CIP:
            return std::make_unique<UpgradingCip>(uid, name, cable, UpgradingCip::ANY_FILES);
        case PeerPlacement::DOV:
            return std::make_unique<StationPeer>(uid, name);
        case PeerPlacement::KEL:
            // The KEL device is made below the switch, so that every path of the function ends in
            // a return.
            break;
    }
    // A KEL device is told which side of the board it hangs on, and the port number alone decides
    // that.
    const bool above = peer.port < BoardDescription::FIRST_CIP_SIDE_PORT;
    return std::make_unique<KelPeer>(uid, name, 1, above ? KelPeer::ABOVE : KelPeer::BELOW);
}

std::optional<int> portArgument(std::istringstream& words) {
    int port = 0;
    // Reading stops at the first character that is no digit: "12x" gives 12 and leaves "x" for the
    // next read, where the callers' further checks turn the command down.
    if (!(words >> port)) return std::nullopt;
    return port;
}

// A computer's port, on this unit ("129", unit 0) or on another unit of the rack ("3:129").
std::optional<std::pair<int, int>> computerArgument(std::istringstream& words) {
    std::string word;
    if (!(words >> word)) return std::nullopt;
    const std::size_t colon = word.find(':');
    // Without a colon the unit is read from "0", so both forms take the same path below.
    std::istringstream unit(colon == std::string::npos ? "0" : word.substr(0, colon));
    std::istringstream port(colon == std::string::npos ? word : word.substr(colon + 1));
    std::pair<int, int> at;
    // Each half must be a number to its very end: "129x" stops before the "x" and is not at eof,
    // "3:12:9" leaves ":9", and an empty half as in ":129" yields no number at all.
    if (!(unit >> at.first) || !(port >> at.second) || !unit.eof() || !port.eof())
        return std::nullopt;
    return at;
}

// Also true when an earlier read has already failed, since a failed stream yields no more words;
// callers must therefore check their parsed values as well.
bool nothingMore(std::istringstream& words) {
    std::string rest;
    return !(words >> rest);
}

// DOVPORT [UNIT:]CIPPORT [private], and nothing more.
std::optional<BoardHost::Request> requestArguments(std::istringstream& words) {
    const std::optional<int> dov = portArgument(words);
    const std::optional<std::pair<int, int>> cip = computerArgument(words);
    std::string mode;
    // A missing third word leaves `mode` empty and the request shared. Any word but "private"
    // leaves `mode` filled without `exclusive`, which the next line rejects.
    const bool exclusive = static_cast<bool>(words >> mode) && mode == "private";
    if (!dov || !cip || (!mode.empty() && !exclusive) || !nothingMore(words)) return std::nullopt;
    return BoardHost::Request{*dov, cip->first, cip->second, exclusive};
}

// A computer's port as the operator gives it: "129", or "3:129" on another unit.
std::string computerText(int unit, int cipPort) {
    return (unit == 0 ? "" : std::to_string(unit) + ":") + std::to_string(cipPort);
}

// The command as the operator gave it, to open its answer.
std::string echo(const char* verb, const BoardHost::Request& request) {
    // For station port 3 and a computer on unit 3 this gives "route 3 3:129 private: ", ready for
    // the outcome to be appended. A computer given as "0:129" comes back as plain "129".
    return std::string(verb) + " " + std::to_string(request.dovPort) + " " +
           computerText(request.unit, request.cipPort) + (request.exclusive ? " private" : "") +
           ": ";
}

// The words left, as one text with single blanks between them.
std::string restOfLine(std::istringstream& words) {
    std::string text;
    std::string word;
    while (words >> word) text += (text.empty() ? "" : " ") + word;
    return text;
}

const char* settingsName(int settings) {
    // Any setting other than VIDEO_AND_POD reads as video only.
    return settings == platform::VIDEO_AND_POD ? "video and pod" : "video only";
}

ControlAnswer done(std::string text) {
    return {std::move(text), ControlAnswer::DONE};
}

ControlAnswer refused(std::string text) {
    return {std::move(text), ControlAnswer::REFUSED};
}

// A refusal's reason by its name, its number beside it: "PATH IS BUSY (6)".
std::string reasonText(std::uint32_t reason) {
    const std::string name = refuseReasonName(reason);
    // A reason without a known name still shows its number, as "reason (6)".
    return (name.empty() ? "reason" : name) + " (" + std::to_string(reason) + ")";
}

std::string noStation(int port) {
    return "no user station on port " + std::to_string(port);
}

}  // namespace

// Shown at start and in the answer to a line that was not understood. Nothing ties it to
// `perform`, so a verb added there must be added here by hand.
const char* const BoardHost::COMMANDS =
    "plug PORT, unplug PORT, route DOVPORT [UNIT:]CIPPORT [private], ask DOVPORT [UNIT:]CIPPORT "
    "[private], "
    "answer DOVPORT, add DOVPORT, unlock DOVPORT, unroute DOVPORT, pod DOVPORT, "
    "fault PORT drop N|corrupt N|delay MS|clear, matrix, granted DOVPORT, events DOVPORT, "
    "rename DOVPORT [UNIT:]CIPPORT NAME";

// Port 129 on unit 3 gives serial 100000 + 2 * 1000 + 129 = 102129, stored as 0x10, 0x21, 0x29.
// Units count from 1 here, and ports must stay below 1000 or two units would share a serial. Other
// units work out the same UID for this peer without asking, so the rule must be the same
// throughout a rack.
UID BoardHost::peerUid(const PeerPlacement& peer, int unit) {
    // Serial numbers 100000 and up, apart from the units' own.
    const int serial = 100000 + (unit - 1) * 1000 + peer.port;
    // The two type bytes by the kind's value, in the same order as the names in `kindName`.
    static const std::uint8_t TYPES[][2] = {{0x10, 0x10}, {0x40, 0x41}, {0x20, 0x20}};
    return UID(FAMILY, SITE, YEAR, bcd(serial / 10000), bcd(serial / 100 % 100), bcd(serial % 100),
               TYPES[peer.kind][0], TYPES[peer.kind][1]);
}

BoardHost::BoardHost(const BoardDescription& description, std::function<void()> reboot)
    : unit_(description.unit),
      numbered_(description.numbered),
      board_(description.dovSidePorts, description.cipSidePorts) {
    platform::DiInfo info{};
    info.cipSidePorts = description.cipSidePorts;
    info.dovSidePorts = description.dovSidePorts;
    info.hardwareRevision = description.hardwareRevision;
    info.syncMuxFpgaRevision = description.syncMuxFpgaRevision;
    info.dataMuxFpgaRevision = description.dataMuxFpgaRevision;
    info.dataLinkFpgaRevision = description.dataLinkFpgaRevision;
    board_.setDiInfo(info);
    board_.onReboot(std::move(reboot));
    // Everything is unplugged first, so that only the ports given a peer below are plugged by this
    // constructor itself. DOV-side ports count from 1, CIP-side ports from FIRST_CIP_SIDE_PORT.
    for (int port = 1; port <= description.dovSidePorts; ++port)
        board_.cable(port).setPresent(false);
    for (int i = 0; i < description.cipSidePorts; ++i) {
        board_.cable(BoardDescription::FIRST_CIP_SIDE_PORT + i).setPresent(false);
    }
    for (const PeerPlacement& placement : description.peers) {
        CabledPeer& cabled = peers_[placement.port];
        cabled.placement = placement;
        cabled.device = makeDevice(placement, unit_, board_.cable(placement.port));
        Cable& cable = board_.cable(placement.port);
        // The side of the port picks the link, not the kind of device: on the CIP side the peer
        // answers, on the DOV side it polls.
        if (placement.port >= BoardDescription::FIRST_CIP_SIDE_PORT) {
            cabled.answering = std::make_unique<AnsweringLink>(cable, *cabled.device);
        } else {
            cabled.polling = std::make_unique<PollingLink>(cable, *cabled.device);
        }
        // Plugged last, when the device and its link are both there to serve the cable.
        cable.setPresent(true);
    }
    for (const LinkPlacement& link : description.links) {
        Cable& cable = board_.cable(link.port);
        // The CIP-side end listens on the socket and the DOV-side end connects to it, so a link
        // needs ports of opposite sides on its two units.
        const auto role = link.port >= BoardDescription::FIRST_CIP_SIDE_PORT ? CableBridge::LISTEN
                                                                             : CableBridge::CONNECT;
        auto bridge = std::make_unique<CableBridge>(cable, link.socket, role);
        // Only the first failure is kept. Construction goes on regardless, so whoever builds the
        // host must look at `error` before using it.
        if (!bridge->ready() && error_.empty())
            error_ = "port " + std::to_string(link.port) + ": " + bridge->error();
        bridges_[link.port] = std::move(bridge);
    }
}

BoardHost::~BoardHost() = default;

// Afterwards `peer` and `station` find nothing, and pointers they gave out earlier are dangling.
// Commands walk these same maps without a lock, so the control channel has to be stopped before
// this is called.
void BoardHost::stopPeers() {
    bridges_.clear();
    peers_.clear();
}

PeerDevice* BoardHost::peer(int port) const {
    auto it = peers_.find(port);
    return it == peers_.end() ? nullptr : it->second.device.get();
}

std::string BoardHost::summary() const {
    const platform::DiInfo info = board_.diInfo();
    std::ostringstream line;
    line << info.dovSidePorts << " DOV-side and " << info.cipSidePorts << " CIP-side ports; peers:";
    if (peers_.empty()) line << " none";
    // The map is ordered by port, so peers are listed by rising port number.
    for (const auto& [port, cabled] : peers_) {
        line << ' ' << kindName(cabled.placement.kind) << ' ' << port << " \""
             << cabled.placement.name << '"';
    }
    if (!bridges_.empty()) line << "; linked to other units:";
    for (const auto& [port, bridge] : bridges_) line << ' ' << port;
    return line.str();
}

// An empty result from `perform` becomes BAD_COMMAND here, with the list of commands. The unit's
// number is put in front last, so that it opens this answer too.
ControlAnswer BoardHost::command(const std::string& line) {
    ControlAnswer answer = perform(line).value_or(ControlAnswer{
        "unknown command \"" + line + "\" (" + COMMANDS + ")", ControlAnswer::BAD_COMMAND});
    if (numbered_) answer.text = "unit " + std::to_string(unit_) + ": " + answer.text;
    return answer;
}

// Each branch sets `answer` only when all its arguments were read and no word is left over. A
// known verb with wrong arguments therefore ends like an unknown one, with nothing.
std::optional<ControlAnswer> BoardHost::perform(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::optional<ControlAnswer> answer;
    if (verb == "plug" || verb == "unplug") {
        const std::optional<int> port = portArgument(words);
        if (port && nothingMore(words)) answer = plug(*port, verb == "plug");
    } else if (verb == "route") {
        const std::optional<Request> request = requestArguments(words);
        if (request) answer = route(*request);
    } else if (verb == "ask") {
        const std::optional<Request> request = requestArguments(words);
        if (request) answer = ask(*request);
    } else if (verb == "answer" || verb == "add" || verb == "unlock") {
        const std::optional<int> dov = portArgument(words);
        if (dov && nothingMore(words)) {
            answer = verb == "answer" ? lastAnswer(*dov) : verb == "add" ? add(*dov) : unlock(*dov);
        }
    } else if (verb == "unroute") {
        const std::optional<int> dov = portArgument(words);
        if (dov && nothingMore(words)) answer = unroute(*dov);
    } else if (verb == "rename") {
        const std::optional<int> dov = portArgument(words);
        const std::optional<std::pair<int, int>> cip = computerArgument(words);
        // The name takes all remaining words, so blanks may stand in it and there is no check for
        // leftovers.
        const std::string name = restOfLine(words);
        if (dov && cip && !name.empty()) answer = rename(*dov, cip->first, cip->second, name);
    } else if (verb == "fault") {
        const std::optional<int> port = portArgument(words);
        std::string kind;
        int value = 0;
        words >> kind;
        const bool counted = kind == "drop" || kind == "corrupt" || kind == "delay";
        // A value is read only for the kinds that have one; after "clear" it would be left over
        // and spoil the command. Drop and corrupt count bursts and need at least 1, while a delay
        // may be 0.
        const bool valued =
            counted && static_cast<bool>(words >> value) && value >= (kind == "delay" ? 0 : 1);
        if (port && (kind == "clear" || valued) && nothingMore(words))
            answer = fault(*port, kind, value);
    } else if (verb == "matrix" && nothingMore(words)) {
        answer = matrix();
    } else if (verb == "pod" || verb == "granted") {
        const std::optional<int> dov = portArgument(words);
        if (dov && nothingMore(words)) answer = verb == "pod" ? pod(*dov) : granted(*dov);
    } else if (verb == "events") {
        const std::optional<int> dov = portArgument(words);
        if (dov && nothingMore(words)) answer = events(*dov);
    }
    return answer;
}

ControlAnswer BoardHost::plug(int port, bool present) {
    auto bridge = bridges_.find(port);
    try {
        // A bridged port is plugged through its bridge, which acts on both ends; any other port
        // only has its own cable here.
        if (bridge != bridges_.end()) {
            bridge->second->setPlugged(present);
        } else {
            board_.cable(port).setPresent(present);
        }
    } catch (const std::out_of_range&) {
        // The board throws for a port it does not have, and the operator gets a refusal instead.
        return refused("no port " + std::to_string(port) + " on the board");
    }
    StationPeer* dov = present ? station(port) : nullptr;
    // Told only after the cable is present, and only on plugging.
    if (dov != nullptr) dov->cabled();
    std::string answer = "port " + std::to_string(port) + (present ? " plugged" : " unplugged");
    if (bridge != bridges_.end()) answer += " at both ends";
    // Plugging a port that has neither a peer nor a bridge still counts as done; the note merely
    // warns that nobody will answer.
    if (present && peers_.count(port) == 0 && bridge == bridges_.end())
        answer += " (nothing at the far end)";
    return done(answer);
}

StationPeer* BoardHost::station(int port) const {
    auto it = peers_.find(port);
    if (it == peers_.end() || it->second.placement.kind != PeerPlacement::DOV) return nullptr;
    // The cast rests on `makeDevice`, which builds a StationPeer for each DOV placement.
    return static_cast<StationPeer*>(it->second.device.get());
}

// For unit 0 the computer must be among this board's peers. For a numbered unit only the range of
// the number is checked, as this process cannot see the other's ports: a computer that is not
// there shows up later, as a request that fails. The unit's own number given outright is treated
// the same way.
std::optional<UID> BoardHost::computerUid(int unit, int cipPort, std::string& why) const {
    if (unit == 0) {
        auto it = peers_.find(cipPort);
        if (it == peers_.end() || it->second.placement.kind != PeerPlacement::CIP) {
            why = "no computer on port " + std::to_string(cipPort);
            return std::nullopt;
        }
        return it->second.device->uid();
    }
    if (unit < 1 || unit > BoardDescription::MAX_UNIT) {
        why = "no unit " + std::to_string(unit);
        return std::nullopt;
    }
    return peerUid({PeerPlacement::CIP, cipPort, ""}, unit);
}

// Both ends are looked up before anything is stored, so a request turned down here leaves the
// station's previous one in place.
std::string BoardHost::request(const Request& request, StationPeer::Adding adding) {
    StationPeer* dov = station(request.dovPort);
    if (dov == nullptr) return noStation(request.dovPort);
    std::string why;
    const std::optional<UID> cip = computerUid(request.unit, request.cipPort, why);
    if (!cip) return why;
    // Must be recorded before `outcome` runs for this station: it reads the entry with at(), which
    // throws when there is none.
    requests_[request.dovPort] = request;
    dov->requestRoute(*cip, request.exclusive ? StationPeer::PRIVATE : StationPeer::SHARED, adding);
    return "";
}

std::optional<ControlAnswer> BoardHost::outcome(int dovPort,
                                                const StationPeer::RouteAnswer& answer) {
    if (answer.refused) return refused("refused: " + reasonText(answer.reason));
    if (!answer.added) return std::nullopt;
    // Only a switch made for this request answers it: the station's input may
    // still be switched by a route asked for before.
    const Request& request = requests_.at(dovPort);
    // The matrix counts DOV-side ports from 0, the operator from 1.
    const std::optional<MatrixSwitch> matrix = board_.matrix().switchOf(dovPort - 1);
    if (matrix && request.unit == 0 &&
        matrix->cipIndex == request.cipPort - BoardDescription::FIRST_CIP_SIDE_PORT) {
        return done(std::string("switched, ") + settingsName(matrix->settings));
    }
    // For another unit the asked port lies over there and cannot be compared with the port
    // switched here, so the answer names the local port instead.
    if (matrix && request.unit != 0) {
        return done("switched to port " +
                    std::to_string(BoardDescription::FIRST_CIP_SIDE_PORT + matrix->cipIndex) +
                    ", " + settingsName(matrix->settings));
    }
    // Reached when the station's input is not switched at all, or is switched to another computer
    // of this unit than the one asked for.
    return refused("added, but not switched");
}

ControlAnswer BoardHost::route(const Request& request) {
    const std::string what = echo("route", request);
    // The parameter hides the method of the same name, hence `this->`.
    const std::string error = this->request(request, StationPeer::AT_ONCE);
    if (!error.empty()) return refused(what + error);
    StationPeer* dov = station(request.dovPort);
    // Blocks the caller for up to ROUTE_TIME. Neither refused nor added by then means no outcome,
    // and the request is given up below so that it does not linger.
    if (std::optional<ControlAnswer> heard =
            outcome(request.dovPort, dov->awaitRouteAnswer(ROUTE_TIME))) {
        heard->text = what + heard->text;
        return *heard;
    }
    dov->giveUp(provisionedUnitUid(unit_));
    return refused(what + "not answered, given up");
}

// Done here means only that the request went out. What became of it is read with `answer`, and a
// route found is then taken with `add` or dropped with `unlock`.
ControlAnswer BoardHost::ask(const Request& request) {
    const std::string what = echo("ask", request);
    const std::string error = this->request(request, StationPeer::WHEN_TOLD);
    return error.empty() ? done(what + "asked") : refused(what + error);
}

ControlAnswer BoardHost::lastAnswer(int dovPort) {
    const std::string what = "answer " + std::to_string(dovPort) + ": ";
    const StationPeer* dov = station(dovPort);
    if (dov == nullptr) return refused(what + noStation(dovPort));
    // Keeps `outcome` from looking up a request that was never recorded.
    if (requests_.count(dovPort) == 0) return refused(what + "nothing asked");
    const StationPeer::RouteAnswer heard = dov->lastAnswer();
    // A route that is added but whose pod is not yet answered skips `outcome`, which might call it
    // "added, but not switched" too early; unless given up or held, it is reported as pending.
    if (heard.refused || heard.podAnswered) {
        if (std::optional<ControlAnswer> answer = outcome(dovPort, heard)) {
            answer->text = what + answer->text;
            return *answer;
        }
    }
    if (heard.givenUp) return refused(what + "given up");
    return done(what + (heard.held ? "route found, not added" : "pending"));
}

ControlAnswer BoardHost::add(int dovPort) {
    const std::string what = "add " + std::to_string(dovPort) + ": ";
    StationPeer* dov = station(dovPort);
    if (dov == nullptr) return refused(what + noStation(dovPort));
    // Does not wait for the switch; `answer` shows whether it came about.
    return dov->addHeld() ? done(what + "added") : refused(what + "no route found to add");
}

ControlAnswer BoardHost::unlock(int dovPort) {
    const std::string what = "unlock " + std::to_string(dovPort) + ": ";
    StationPeer* dov = station(dovPort);
    if (dov == nullptr) return refused(what + noStation(dovPort));
    if (!dov->giveUp(provisionedUnitUid(unit_))) return refused(what + "nothing asked");
    return done(what + "given up");
}

ControlAnswer BoardHost::unroute(int dovPort) {
    const std::string what = "unroute " + std::to_string(dovPort) + ": ";
    StationPeer* dov = station(dovPort);
    if (dov == nullptr) return refused(what + noStation(dovPort));
    if (!dov->removeRoute(provisionedUnitUid(unit_))) return refused(what + "no route asked for");
    const auto deadline = std::chrono::steady_clock::now() + ROUTE_TIME;
    // The station's request takes effect on the board some time later, so the matrix is looked at
    // every 10 ms until the switch is gone. It is looked at before the clock, so a removal seen at
    // the last moment still counts.
    while (board_.matrix().switchOf(dovPort - 1)) {
        if (std::chrono::steady_clock::now() >= deadline) return refused(what + "still switched");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done(what + "removed");
}

ControlAnswer BoardHost::pod(int dovPort) {
    const std::string what = "pod " + std::to_string(dovPort) + ": ";
    StationPeer* dov = station(dovPort);
    if (dov == nullptr) return refused(what + noStation(dovPort));
    if (!dov->requestPod()) return refused(what + "no route asked for");
    // Unlike `route`, a missing answer does not give the request up.
    if (!dov->awaitRouteAnswer(ROUTE_TIME).podAnswered) return refused(what + "not answered");
    // The settings come from the matrix, not from the station's answer, so the line tells what was
    // really switched: it may say "video only" though the pod was answered.
    const std::optional<MatrixSwitch> matrix = board_.matrix().switchOf(dovPort - 1);
    if (!matrix) return refused(what + "answered, not switched");
    return done(what + "answered, " + settingsName(matrix->settings));
}

ControlAnswer BoardHost::events(int dovPort) {
    const std::string what = "events " + std::to_string(dovPort) + ": ";
    StationPeer* dov = station(dovPort);
    if (dov == nullptr) return refused(what + noStation(dovPort));
    const std::vector<std::string> heard = dov->takeCipEvents();
    if (heard.empty()) return done(what + "none");
    std::string line = what;
    for (const std::string& event : heard) line += event + ", ";
    // Cuts the ", " after the last event. The early return for no events matters here: without it
    // the cut would eat the end of the opening text.
    line.resize(line.size() - 2);
    return done(line);
}

ControlAnswer BoardHost::rename(int dovPort, int unit, int cipPort, const std::string& name) {
    const std::string what =
        "rename " + std::to_string(dovPort) + " " + computerText(unit, cipPort) + ": ";
    StationPeer* dov = station(dovPort);
    if (dov == nullptr) return refused(what + noStation(dovPort));
    std::string why;
    const std::optional<UID> cip = computerUid(unit, cipPort, why);
    if (!cip) return refused(what + why);
    // Checked before the UnicodeString is built from the name.
    if (name.size() > UnicodeString::MAX_LENGTH) {
        return refused(what + "a name has at most " + std::to_string(UnicodeString::MAX_LENGTH) +
                       " characters");
    }
    // Nothing is awaited, so "sent" does not say that the computer took the name.
    dov->renameCip(*cip, UnicodeString(name));
    return done(what + "sent \"" + name + "\"");
}

ControlAnswer BoardHost::granted(int dovPort) {
    const std::string what = "granted " + std::to_string(dovPort) + ": ";
    StationPeer* dov = station(dovPort);
    if (dov == nullptr) return refused(what + noStation(dovPort));
    const std::optional<std::chrono::steady_clock::duration> after = dov->lastAnswer().granted;
    if (!after) return refused(what + "not granted");
    // Fractions of a microsecond are cut, not rounded: 2000.9 us reads as 2000.
    return done(
        what + "after " +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(*after).count()) +
        " us");
}

// Works only on bridged ports; a peer's own cable has no faults to set.
ControlAnswer BoardHost::fault(int port, const std::string& kind, int value) {
    const std::string what = "fault " + std::to_string(port) + ": ";
    auto bridge = bridges_.find(port);
    if (bridge == bridges_.end())
        return refused(what + "no link to another unit on port " + std::to_string(port));
    // Starts from the faults already set, so they add up: "drop 5" and then "delay 20" leaves both
    // in force. Only "clear" resets them all.
    CableFaults faults = bridge->second->faults();
    if (kind == "clear") {
        faults = CableFaults();
    } else if (kind == "drop") {
        faults.dropEvery = value;
    } else if (kind == "corrupt") {
        faults.corruptEvery = value;
    } else {
        // What remains is "delay", as `perform` lets no other kind through.
        faults.delay = std::chrono::milliseconds(value);
    }
    bridge->second->setFaults(faults);
    if (kind == "clear") return done(what + "none");
    if (kind == "delay") return done(what + "every burst " + std::to_string(value) + " ms late");
    return done(what + "one burst in " + std::to_string(value) +
                (kind == "drop" ? " lost" : " damaged") + " each way");
}

ControlAnswer BoardHost::matrix() {
    std::string line = "matrix:";
    for (int port = 1; port <= board_.diInfo().dovSidePorts; ++port) {
        const std::optional<MatrixSwitch> s = board_.matrix().switchOf(port - 1);
        if (!s) continue;
        line += " " + std::to_string(port) + "->" +
                std::to_string(BoardDescription::FIRST_CIP_SIDE_PORT + s->cipIndex) + " " +
                settingsName(s->settings) + ",";
    }
    // Each switch ends in a comma, as in "matrix: 2->129 video only,", and the last one is
    // dropped. A line still equal to its opening means that no port was switched.
    if (line.back() == ',') line.pop_back();
    return done(line == "matrix:" ? "matrix: nothing switched" : line);
}

}  // namespace sim::run
