#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sim/board/Board.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/run/BoardDescription.h"
#include "sim/run/CableBridge.h"
#include "sim/run/ControlChannel.h"
#include "sim/run/StationPeer.h"

namespace sim::run {

// The name of every thread the board host starts in the unit's process.
inline constexpr const char* BOARD_THREAD_NAME = "kelboard";

// The simulated board of a run, built from its description: the board's
// devices, and a behavioural peer with its link on each port the description
// cables, and a bridge to the other unit on each port linked to one. Ports
// without either start unplugged. An operator plugs, unplugs, routes and
// damages links through it (see ControlChannel); a reboot request of the unit
// goes to the reboot action.
class BoardHost {
public:
    // How long a route request may take to be answered.
    static constexpr std::chrono::milliseconds ROUTE_TIME{10000};

    BoardHost(const BoardDescription& description, std::function<void()> reboot);
    BoardHost(const BoardHost&) = delete;
    BoardHost& operator=(const BoardHost&) = delete;
    ~BoardHost();

    // Stops every peer's link and forgets the peers; the board's devices stay
    // as they are, for a unit that may still use them.
    void stopPeers();

    // Empty, or why a link to another unit could not be made.
    const std::string& error() const { return error_; }

    Board& board() { return board_; }
    // The device on a port, or null.
    PeerDevice* peer(int port) const;

    // The commands, as one line for the operator.
    static const char* const COMMANDS;
    // One operator command (see COMMANDS); the answer is one line without its
    // end, opened by the unit's number when the description gives it. A
    // command that did not do what it asked is REFUSED, one not understood
    // BAD_COMMAND.
    ControlAnswer command(const std::string& line);

    // The UID a peer of a rack's unit is given: its kind's device type, and
    // its unit and port in the serial number.
    static UID peerUid(const PeerPlacement& peer, int unit = 1);
    // What the board holds, as one line.
    std::string summary() const;

    // A station's request for a computer on this unit (unit 0) or on
    // another unit of the rack, shared or for the station alone.
    struct Request {
        int dovPort = 0;
        int unit = 0;
        int cipPort = 0;
        bool exclusive = false;
    };

private:
    // The command's answer, not yet naming the unit; nothing when the command
    // is not understood.
    std::optional<ControlAnswer> perform(const std::string& line);
    ControlAnswer plug(int port, bool present);
    // Asks and waits for the answer; gives the request up when none came.
    ControlAnswer route(const Request& request);
    // Asks without waiting, and holds the route found until `add`: the
    // units on the way hold the request meanwhile. `answer` tells how far
    // the request got.
    ControlAnswer ask(const Request& request);
    ControlAnswer lastAnswer(int dovPort);
    ControlAnswer add(int dovPort);
    // The station gives its request up.
    ControlAnswer unlock(int dovPort);
    // The station asks; empty, or why it could not.
    std::string request(const Request& request, StationPeer::Adding adding);
    // How far the station's request got, in the words of `route` and
    // `answer`; nothing when it was neither refused nor added.
    std::optional<ControlAnswer> outcome(int dovPort, const StationPeer::RouteAnswer& answer);
    ControlAnswer unroute(int dovPort);
    // The station asks for the pod of the computer it last asked for.
    ControlAnswer pod(int dovPort);
    // How long the station's last request took to be granted.
    ControlAnswer granted(int dovPort);
    ControlAnswer events(int dovPort);
    // The station renames a computer on this unit (unit 0) or on another unit of the rack.
    ControlAnswer rename(int dovPort, int unit, int cipPort, const std::string& name);
    // `kind`: clear, drop, corrupt or delay.
    ControlAnswer fault(int port, const std::string& kind, int value);
    ControlAnswer matrix();
    StationPeer* station(int port) const;
    // The UID of the computer on a port of this unit (unit 0) or of another
    // unit; nothing, with the reason, when there is none.
    std::optional<UID> computerUid(int unit, int cipPort, std::string& why) const;

    // A link is stopped before its device goes.
    struct CabledPeer {
        PeerPlacement placement;
        std::unique_ptr<PeerDevice> device;
        std::unique_ptr<AnsweringLink> answering;
        std::unique_ptr<PollingLink> polling;
    };

    const int unit_;
    const bool numbered_;
    Board board_;
    std::string error_;
    // Destroyed before the board: the links use its cables.
    std::map<int, CabledPeer> peers_;
    std::map<int, std::unique_ptr<CableBridge>> bridges_;
    // Each station's last request, by its port.
    std::map<int, Request> requests_;
};

}  // namespace sim::run
