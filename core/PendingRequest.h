#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "dezedu/UID.h"

// The one route request that a unit holds at a time: where it came from,
// where it was passed on (the locked port), for whom, in which modes, the
// downstream units that may still be asked and the refusals gathered so far.
// It knows which answers are its own; the route handling decides what to do
// with them.
class PendingRequest {
public:
    bool isPending() const { return pending_; }
    int requestingPort() const { return requestingPort_; }
    int lockedPort() const { return lockedPort_; }
    const UID& dov() const { return dov_; }
    const UID& cip() const { return cip_; }
    int keymse() const { return keymse_; }
    int video() const { return video_; }

    // Granted by this unit: pending on the requesting port, with no port
    // locked, until the addition or an unlock ends it.
    void grant(int requestingPort, const UID& dov, const UID& cip);
    // About to be passed downstream: the candidates (ports of downstream
    // units, looked up again when used) are walked from the first, the
    // refusals start empty. Not pending until a candidate is locked.
    void startAsking(int requestingPort, int keymse, int video, std::deque<int> candidates);
    // Passed on to the candidate on the port.
    void lock(int port, const UID& dov, const UID& cip);
    // The request waits on another port: the next candidate asked, or the
    // one its route information came back on.
    void relock(int port) { lockedPort_ = port; }
    // The unit on the locked port refused: the reason is kept, no port is locked.
    void refused(int reason);
    // Ends the request; the requesting port, the modes and the candidates stay.
    void end();

    // Whether a refusal on the port is this request's: on its locked port,
    // for its DOV and CIP, in its video mode.
    bool isRefusal(int port, const UID& dov, const UID& cip, int video) const;
    // Whether route information on the port is this request's: as a refusal,
    // and in its keyboard/mouse mode too.
    bool isRouteInfo(int port, const UID& dov, const UID& cip, int keymse, int video) const;
    // Whether the port is the locked port of a request.
    bool isLockedPort(int port) const { return lockedPort_ != 0 && port == lockedPort_; }

    // The reason to give upstream once every candidate refused: the first of
    // 7, 1, 2, 8, 6, 5, 3 gathered, 5 (PATH NOT AVAILABLE) when none was.
    int reasonToGive() const;

    // The candidate asked last.
    int askedLast() const { return candidates_[current_]; }
    // The first candidate that `accept` takes, from the first one
    // (firstAccepted) or from the one after the candidate asked last
    // (nextAccepted); it becomes the one asked last. 0 when none is taken.
    template <class Accept>
    int firstAccepted(Accept accept) {
        return walkFrom(0, accept);
    }
    template <class Accept>
    int nextAccepted(Accept accept) {
        return walkFrom(current_ + 1, accept);
    }

private:
    template <class Accept>
    int walkFrom(std::size_t start, Accept accept) {
        for (current_ = start; current_ < candidates_.size(); ++current_) {
            if (accept(candidates_[current_])) return candidates_[current_];
        }
        return 0;
    }

    bool pending_ = false;
    int requestingPort_ = 0;
    int lockedPort_ = 0;
    UID dov_;
    UID cip_;
    int keymse_ = 0;
    int video_ = 0;
    std::vector<int> refusals_;
    std::deque<int> candidates_;
    std::size_t current_ = 0;
};
