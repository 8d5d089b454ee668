#include "sim/run/BoardHost.h"

#include <sstream>
#include <stdexcept>

#include "dezedu/UnicodeString.h"
#include "platform/DriverRecords.h"
#include "sim/board/UpgradingCip.h"

namespace sim::run {

namespace {

// Family 1, site 10, made in 2026.
constexpr std::uint8_t FAMILY = 0x01;
constexpr std::uint8_t SITE = 10;
constexpr std::uint8_t YEAR = 2026 - 1988;

std::uint8_t bcd(int twoDigits) { return static_cast<std::uint8_t>((twoDigits / 10) << 4 | twoDigits % 10); }

const char* kindName(PeerPlacement::Kind kind) {
    static const char* const NAMES[] = {"cip", "dov", "kel"};
    return NAMES[kind];
}

std::unique_ptr<PeerDevice> makeDevice(const PeerPlacement& peer, Cable& cable) {
    const UID uid = BoardHost::peerUid(peer);
    const UnicodeString name(peer.name);
    switch (peer.kind) {
    case PeerPlacement::CIP:
        return std::make_unique<UpgradingCip>(uid, name, cable, UpgradingCip::ANY_FILES);
    case PeerPlacement::DOV:
        return std::make_unique<StationPeer>(uid, name);
    case PeerPlacement::KEL:
        break;
    }
    const bool above = peer.port < BoardDescription::FIRST_CIP_SIDE_PORT;
    return std::make_unique<KelPeer>(uid, name, 1, above ? KelPeer::ABOVE : KelPeer::BELOW);
}

std::optional<int> portArgument(std::istringstream& words) {
    int port = 0;
    if (!(words >> port)) return std::nullopt;
    return port;
}

}  // namespace

UID BoardHost::peerUid(const PeerPlacement& peer) {
    // Serial numbers 100000 and up, apart from the unit's own.
    const int serial = 100000 + peer.port;
    static const std::uint8_t TYPES[][2] = {{0x10, 0x10}, {0x40, 0x41}, {0x20, 0x20}};
    return UID(FAMILY, SITE, YEAR, bcd(serial / 10000), bcd(serial / 100 % 100), bcd(serial % 100),
               TYPES[peer.kind][0], TYPES[peer.kind][1]);
}

BoardHost::BoardHost(const BoardDescription& description, std::function<void()> reboot)
    : board_(description.dovSidePorts, description.cipSidePorts) {
    platform::DiInfo info{};
    info.cipSidePorts = description.cipSidePorts;
    info.dovSidePorts = description.dovSidePorts;
    info.hardwareRevision = description.hardwareRevision;
    info.syncMuxFpgaRevision = description.syncMuxFpgaRevision;
    info.dataMuxFpgaRevision = description.dataMuxFpgaRevision;
    info.dataLinkFpgaRevision = description.dataLinkFpgaRevision;
    board_.setDiInfo(info);
    board_.onReboot(std::move(reboot));
    for (int port = 1; port <= description.dovSidePorts; ++port) board_.cable(port).setPresent(false);
    for (int i = 0; i < description.cipSidePorts; ++i) {
        board_.cable(BoardDescription::FIRST_CIP_SIDE_PORT + i).setPresent(false);
    }
    for (const PeerPlacement& placement : description.peers) {
        CabledPeer& cabled = peers_[placement.port];
        cabled.placement = placement;
        cabled.device = makeDevice(placement, board_.cable(placement.port));
        Cable& cable = board_.cable(placement.port);
        if (placement.port >= BoardDescription::FIRST_CIP_SIDE_PORT) {
            cabled.answering = std::make_unique<AnsweringLink>(cable, *cabled.device);
        } else {
            cabled.polling = std::make_unique<PollingLink>(cable, *cabled.device);
        }
        cable.setPresent(true);
    }
}

BoardHost::~BoardHost() = default;

void BoardHost::stopPeers() { peers_.clear(); }

PeerDevice* BoardHost::peer(int port) const {
    auto it = peers_.find(port);
    return it == peers_.end() ? nullptr : it->second.device.get();
}

std::string BoardHost::summary() const {
    const platform::DiInfo info = board_.diInfo();
    std::ostringstream line;
    line << info.dovSidePorts << " DOV-side and " << info.cipSidePorts << " CIP-side ports; peers:";
    if (peers_.empty()) line << " none";
    for (const auto& [port, cabled] : peers_) {
        line << ' ' << kindName(cabled.placement.kind) << ' ' << port << " \"" << cabled.placement.name << '"';
    }
    return line.str();
}

std::string BoardHost::command(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    const std::optional<int> first = portArgument(words);
    const std::optional<int> second = verb == "route" ? portArgument(words) : std::optional<int>(0);
    std::string rest;
    words >> rest;
    const bool known = verb == "plug" || verb == "unplug" || verb == "route";
    if (!known || !first || !second || !rest.empty()) {
        return "unknown command \"" + line + "\" (plug PORT, unplug PORT, route DOVPORT CIPPORT)";
    }
    if (verb == "route") return route(*first, *second);
    return plug(*first, verb == "plug");
}

std::string BoardHost::plug(int port, bool present) {
    try {
        board_.cable(port).setPresent(present);
    } catch (const std::out_of_range&) {
        return "no port " + std::to_string(port) + " on the board";
    }
    std::string answer = "port " + std::to_string(port) + (present ? " plugged" : " unplugged");
    if (present && peers_.count(port) == 0) answer += " (nothing at the far end)";
    return answer;
}

std::string BoardHost::route(int dovPort, int cipPort) {
    const std::string what = "route " + std::to_string(dovPort) + " " + std::to_string(cipPort) + ": ";
    auto station = peers_.find(dovPort);
    if (station == peers_.end() || station->second.placement.kind != PeerPlacement::DOV) {
        return what + "no user station on port " + std::to_string(dovPort);
    }
    auto computer = peers_.find(cipPort);
    if (computer == peers_.end() || computer->second.placement.kind != PeerPlacement::CIP) {
        return what + "no computer on port " + std::to_string(cipPort);
    }
    auto& dov = static_cast<StationPeer&>(*station->second.device);
    dov.requestRoute(computer->second.device->uid());
    const StationPeer::RouteAnswer answer = dov.awaitRouteAnswer(ROUTE_TIME);
    if (answer.refused) return what + "refused, reason " + std::to_string(answer.reason);
    const std::optional<MatrixSwitch> matrix = board_.matrix().switchOf(dovPort - 1);
    if (matrix && matrix->cipIndex == cipPort - BoardDescription::FIRST_CIP_SIDE_PORT) {
        return what + (matrix->settings == platform::VIDEO_AND_POD ? "switched, video and pod" : "switched, video only");
    }
    return what + (answer.added ? "added, but not switched" : "not answered");
}

}  // namespace sim::run
