/*
 * Carries one route request through its stages and recognises the answers to it. A request passed
 * downstream goes through startAsking and then lock, with refused and relock as candidates
 * decline, until end closes it; one granted here goes through grant instead. isRouteInfo builds on
 * isRefusal, so both demand a pending request and a matching locked port.
 */
#include "core/PendingRequest.h"

#include <algorithm>
#include <utility>

#include "core/RouteHandler.h"

void PendingRequest::grant(int requestingPort, const UID& dov, const UID& cip) {
    requestingPort_ = requestingPort;
    pending_ = true;
    dov_ = dov;
    cip_ = cip;
}

void PendingRequest::startAsking(int requestingPort, int keymse, int video,
                                 std::deque<int> candidates) {
    video_ = video;
    keymse_ = keymse;
    requestingPort_ = requestingPort;
    refusals_.clear();
    candidates_ = std::move(candidates);
    current_ = 0;
}

void PendingRequest::lock(int port, const UID& dov, const UID& cip) {
    pending_ = true;
    dov_ = dov;
    cip_ = cip;
    lockedPort_ = port;
}

void PendingRequest::refused(int reason) {
    lockedPort_ = 0;
    refusals_.push_back(reason);
}

void PendingRequest::end() {
    lockedPort_ = 0;
    pending_ = false;
    dov_.clear();
    cip_.clear();
}

bool PendingRequest::isRefusal(int port, const UID& dov, const UID& cip, int video) const {
    return pending_ && isLockedPort(port) && dov == dov_ && cip == cip_ && video == video_;
}

bool PendingRequest::isRouteInfo(int port, const UID& dov, const UID& cip, int keymse,
                                 int video) const {
    return isRefusal(port, dov, cip, video) && keymse == keymse_;
}

int PendingRequest::reasonToGive() const {
    // The list sets the priority, not the order in which refusals arrived: with 5 gathered before
    // 1, the result is 1, because the loop tries 1 earlier than 5.
    for (int reason :
         {RouteHandler::KEL_BUSY, RouteHandler::PRIVATE_REFUSED, RouteHandler::SHARED_REFUSED,
          RouteHandler::BIOS_REFUSED, RouteHandler::PATH_IS_BUSY, RouteHandler::PATH_NOT_AVAILABLE,
          RouteHandler::UNSUPPORTED_MODE}) {
        if (std::find(refusals_.begin(), refusals_.end(), reason) != refusals_.end()) return reason;
    }
    return RouteHandler::PATH_NOT_AVAILABLE;
}
