#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "sim/board/DovUpdateForms.h"
#include "sim/board/PeerFrame.h"
#include "sim/board/PollingSession.h"

namespace sim {

// A DOV that takes a firmware image from the unit over its data link, as the
// polling side, on a PollingSession of its own until destroyed. It answers
// the unit's ping with its echo, takes the upgrade request, then asks for the
// image sector by sector (transfer messages, sub-type 0x13) and keeps every
// sector it gets (sub-type 0x12); after transfer complete (0x14) it sends one
// more packet. The script makes it ask for other numbers, stay silent at a
// step or answer the end otherwise.
class UpdatingDov {
public:
    // The step at which the DOV stops answering (it still polls).
    enum class Silence {
        NONE,
        ECHO,           // no echo to the unit's ping
        FIRST_REQUEST,  // no reply to the upgrade request
        MID_TRANSFER,   // no request after `silentAfterSectors` sectors
        END,            // nothing after transfer complete
    };
    // What it sends after transfer complete.
    enum class End {
        PING,     // a ping, as a DOV that restarted
        REQUEST,  // a request for the sector after the last
    };

    struct Script {
        // Its identifier, 8 bytes, in its echo.
        peer::Bytes uid;
        // The number its n-th request (from 0) asks for; otherwise the first
        // asks for 0 and each next for the sector after the last received.
        std::map<int, int> requests;
        Silence silence = Silence::NONE;
        int silentAfterSectors = 0;
        End end = End::PING;
    };

    using Sector = dovupdate::Sector;

    using Traffic = PollingSession::Traffic;

    // answerTimeout: how long the DOV waits for the unit's answer to a frame;
    // pause: its rest between turns (the poll period less the exchange).
    UpdatingDov(Cable& cable, Script script,
                std::chrono::milliseconds answerTimeout = std::chrono::milliseconds(500),
                std::chrono::milliseconds pause = std::chrono::milliseconds(1));
    UpdatingDov(const UpdatingDov&) = delete;
    UpdatingDov& operator=(const UpdatingDov&) = delete;

    // Called on the DOV's thread with each new data packet from the unit,
    // before the DOV acts on it.
    void onData(std::function<void(const peer::Frame&)> hook);
    // Queues a ping from the DOV, whatever the script says.
    void sendPing();

    std::vector<Sector> sectors() const;
    // Every new data packet from the unit, oldest first.
    std::vector<peer::Frame> received() const;
    // The payloads of the unit's echoes.
    std::vector<peer::Bytes> echoes() const;
    int transferCompletes() const;
    Traffic traffic() const;

    // Each is true once its condition holds, false when the time ran out.
    bool waitForSectors(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForEchoes(std::size_t count, std::chrono::milliseconds timeout) const;
    // The scripted silence began: the DOV got what it now leaves unanswered.
    bool waitUntilSilent(std::chrono::milliseconds timeout) const;
    bool waitForTransferCompletes(int count, std::chrono::milliseconds timeout) const;

private:
    void take(const peer::Frame& frame);
    // What the DOV does with a new data packet; called with the lock held.
    void act(const peer::Frame& frame);
    void queueRequest();
    void queueEnd();
    bool waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done) const;

    const Script script_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::function<void(const peer::Frame&)> hook_;
    std::vector<peer::Frame> received_;
    std::vector<Sector> sectors_;
    std::vector<peer::Bytes> echoes_;
    int requestsSent_ = 0;
    int transferCompletes_ = 0;
    bool silent_ = false;
    bool endQueued_ = false;
    // Last, so its thread stops before the state it works on goes.
    PollingSession session_;
};

}  // namespace sim
