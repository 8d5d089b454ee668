#pragma once

#include <utility>

#include "core/PendingRequest.h"
#include "core/PodArbitration.h"
#include "dezedu/Route.h"
#include "dezedu/UID.h"

// The route protocol of this unit: requests for a path to a computer passed
// on towards it or answered, route information and refusals on their way
// back, route additions and removals, and the pod's arbitration, which it
// hands to its PodArbitration; the request it holds is its PendingRequest.
// Called with the core lock held, except podPorts(), which any thread may
// read.
class RouteHandler {
public:
    // The access modes of a request, for keyboard/mouse and for video.
    enum Mode { NONE = 0, SHARED = 1, PRIVATE = 2, BIOS = 3 };
    // Why a request was refused.
    enum Reason {
        PRIVATE_REFUSED = 1,
        SHARED_REFUSED = 2,
        UNSUPPORTED_MODE = 3,
        PATH_NOT_AVAILABLE = 5,
        PATH_IS_BUSY = 6,
        KEL_BUSY = 7,
        BIOS_REFUSED = 8,
    };

    using SavedPodInfo = PodArbitration::SavedPodInfo;

    static RouteHandler& instance();
    RouteHandler(const RouteHandler&) = delete;
    RouteHandler& operator=(const RouteHandler&) = delete;

    // Requests, route information, refusals and unlocks.
    void routeRequest(int port, const UID& cip, const UID& dov, int keymse, int video);
    void routeInfo(int port, const UID& dov, const UID& cip, Route route, int keymse, int video);
    void routeRefuse(int port, const UID& dov, const UID& cip, int mode, int reason);
    void routeUnlock(int port);
    // The unit on the port is gone: a request pending through it ends.
    void clearProcessingRouteRequest(int port);
    // (granted, reason): may the request go over this CIP-side link?
    std::pair<int, int> forwardOrRefuse(const UID& cip, const UID& dov, int video, int port);
    // 1 when the unit on the port has reported the CIP as reachable behind it.
    int isRoutePossible(int port, const UID& cip);

    // Switching and taking down routes.
    void routeAdd(int port, const UID& cip, const UID& dov, Route route, int keymse, int video);
    void routeRemove(int port, const UID& dov, const UID& cip);

    // The pod.
    void routePodRequest(int inPort, const UID& cip, const UID& dov) {
        pods_.routePodRequest(inPort, cip, dov);
    }
    void routePodReply(int outPort, const UID& dov, const UID& cip, int granted) {
        pods_.routePodReply(outPort, dov, cip, granted);
    }
    // Only whether the CIP's user is active counts.
    void storeCipReply(int outPort, int, int active, int, int) {
        pods_.storeCipReply(outPort, active);
    }
    int checkSwitchExists(int inPort) { return pods_.checkSwitchExists(inPort); }
    void recordPodUser(int outPort, int inPort, const UID& dov, const UID& cip) {
        pods_.recordPodUser(outPort, inPort, dov, cip);
    }
    int getPodPort(int outPort) const { return pods_.getPodPort(outPort); }
    UID getPodOwner(int outPort, const UID& cip) const { return pods_.getPodOwner(outPort, cip); }
    void clearSavedPodData(int outPort) { pods_.clearSavedPodData(outPort); }
    void removeSavedPodData(int outPort) { pods_.removeSavedPodData(outPort); }
    void dovRemovedSavedPodData(int outPort, const UID& dov) {
        pods_.dovRemovedSavedPodData(outPort, dov);
    }
    int savePodRequest(int inPort, const UID& dov) { return pods_.savePodRequest(inPort, dov); }
    int getSavedPodRequestPort(const UID& dov) const { return pods_.getSavedPodRequestPort(dov); }
    void removeSavedPodRequest(const UID& dov) { pods_.removeSavedPodRequest(dov); }
    void printSavedPodInfo() const { pods_.printSavedPodInfo(); }
    void printSavedPodRequests() const { pods_.printSavedPodRequests(); }

    // The pod port of each output, kept current for threads that do not
    // hold the core lock.
    const PodPorts& podPorts() const { return pods_.podPorts(); }

    // The pending request, for the traces and the tests.
    int isProcessingRouteRequest() const { return pending_.isPending() ? 1 : 0; }
    int getLockedPort() const { return pending_.lockedPort(); }
    int getRequestingPort() const { return pending_.requestingPort(); }
    const UID& getPendingDov() const { return pending_.dov(); }

private:
    RouteHandler() = default;

    // A refusal back on the requesting port, addressed to the DOV.
    void refuse(int port, const UID& dov, const UID& cip, int video, int reason);
    // A RouteUnlock on the port to the unit there, when there is one, so the
    // units towards the CIP drop the request they hold.
    void unlockTowardsCip(int port);
    // Refuses the pending request upstream with the reason and ends it.
    void refusePending(int reason);
    void grantDirectly(int port, const UID& cip, const UID& dov, int keymse, int video);
    // A request from a device that discovery does not know on its port is
    // refused as busy and the port pinged, so that the device answers and is
    // recorded; false when the port has a Link.
    bool refuseUnknownRequester(int port, const UID& cip, const UID& dov, int video);
    // Asks the downstream units that reach the CIP, in turn, until one may
    // take the request; refuses it when none may.
    void passDownstream(int port, const UID& cip, const UID& dov, int keymse, int video);

    // The steps of a route's addition, in order.
    struct Addition;
    // This unit's pair, taken out of the route: the arrival port as a
    // DOV-side input and a CIP-side output; false when there is none.
    bool takeOwnPair(Addition& add);
    // The input's and the output's Links; without both nothing changes and
    // the units towards the DOV are told to take their part down.
    bool findLinks(Addition& add);
    // The output the input is switched to now, and who holds its pod.
    void findCurrentSwitch(Addition& add);
    // The switch stands: only the pod may change. Whether the station was
    // already counted as a user of the output.
    bool keepSwitch(const Addition& add);
    // The input's switch to another output, its users and its pod go.
    void takeDownOldSwitch(const Addition& add);
    // The new switch on the matrix, and the pod with it when the modes give
    // it; false, the units towards the DOV told, when the matrix refused.
    bool switchAnew(const Addition& add);
    void grantPod(const Addition& add);
    // One more user of both links: the station.
    void countUser(const Addition& add);
    // Both links carry the route's video mode and CIP.
    void recordMode(const Addition& add);
    // The addition goes on towards the CIP, unless the CIP is here.
    void passOn(const Addition& add);

    void removeFromInput(int inPort, const UID& dov, const UID& cip);
    void removeThroughOutput(int outPort, const UID& cip);

    PendingRequest pending_;
    PodArbitration pods_;
};
