#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sim/board/Board.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/run/BoardDescription.h"
#include "sim/run/StationPeer.h"

namespace sim::run {

// The name of every thread the board host starts in the unit's process.
inline constexpr const char* BOARD_THREAD_NAME = "kelboard";

// The simulated board of a run, built from its description: the board's
// devices, and a behavioural peer with its link on each port the description
// cables. Ports without a peer start unplugged. An operator plugs, unplugs
// and routes through it (see ControlChannel); a reboot request of the unit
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

    Board& board() { return board_; }
    // The device on a port, or null.
    PeerDevice* peer(int port) const;

    // One operator command ("plug PORT", "unplug PORT", "route DOVPORT
    // CIPPORT"); the answer is one line without its end.
    std::string command(const std::string& line);

    // The UID a peer is given: its kind's device type and its port in the serial number.
    static UID peerUid(const PeerPlacement& peer);
    // What the board holds, as one line.
    std::string summary() const;

private:
    std::string plug(int port, bool present);
    std::string route(int dovPort, int cipPort);

    // A link is stopped before its device goes.
    struct CabledPeer {
        PeerPlacement placement;
        std::unique_ptr<PeerDevice> device;
        std::unique_ptr<AnsweringLink> answering;
        std::unique_ptr<PollingLink> polling;
    };

    Board board_;
    // Destroyed before the board: the links use its cables.
    std::map<int, CabledPeer> peers_;
};

}  // namespace sim::run
