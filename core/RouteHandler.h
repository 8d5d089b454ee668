#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "core/PodPorts.h"
#include "dezedu/Route.h"
#include "dezedu/UID.h"

// The route protocol of this unit: requests for a path to a computer passed
// on towards it or answered, route information and refusals on their way
// back, route additions and removals, and the pod's arbitration. Called with
// the core lock held, except podPorts(), which any thread may read.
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

    // Who holds the pod of one output, and who asked for it.
    struct SavedPodInfo {
        UID cipUid;
        UID requestDovUid;
        UID podDovUid;
        int requestPort = 0;
        int podPort = 0;
    };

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
    void routePodRequest(int inPort, const UID& cip, const UID& dov);
    void routePodReply(int outPort, const UID& dov, const UID& cip, int granted);
    void storeCipReply(int outPort, int lock, int active, int mode, int count);
    int checkSwitchExists(int inPort);
    void recordPodUser(int outPort, int inPort, const UID& dov, const UID& cip);
    int getPodPort(int outPort) const;
    UID getPodOwner(int outPort, const UID& cip) const;
    void clearSavedPodData(int outPort);
    void removeSavedPodData(int outPort);
    void dovRemovedSavedPodData(int outPort, const UID& dov);
    int savePodRequest(int inPort, const UID& dov);
    int getSavedPodRequestPort(const UID& dov) const;
    void removeSavedPodRequest(const UID& dov);
    void printSavedPodInfo() const;
    void printSavedPodRequests() const;

    // The pod port of each output, kept current for threads that do not
    // hold the core lock.
    const PodPorts& podPorts() const { return podPorts_; }

    // The pending request, for the traces and the tests.
    int isProcessingRouteRequest() const { return processingRouteRequest; }
    int getLockedPort() const { return lockedPort; }
    int getRequestingPort() const { return requestingPort; }
    const UID& getPendingDov() const { return pendingDov; }

private:
    RouteHandler() = default;

    // Whether an answer arriving on the port is for the pending request: on
    // its locked port, for its DOV and CIP, in its video mode.
    bool answersPending(int port, const UID& dov, const UID& cip, int video) const;
    // A refusal back on the requesting port, addressed to the DOV.
    void refuse(int port, const UID& dov, const UID& cip, int video, int reason);
    // The pending request ends.
    void endRequest();
    // A RouteUnlock on the port to the unit there, when there is one, so the
    // units towards the CIP drop the request they hold.
    void unlockTowardsCip(int port);
    // Refuses the pending request upstream with the reason and ends it.
    void refusePending(int reason);
    void grantDirectly(int port, const UID& cip, const UID& dov, int keymse, int video);
    void removeFromInput(int inPort, const UID& dov, const UID& cip);
    void removeThroughOutput(int outPort, const UID& cip);
    // The pod data of an output, created empty when missing.
    SavedPodInfo& podEntry(int outPort);
    void setPodPort(int outPort, SavedPodInfo& info, int podPort);

    int pendingKeymse = 0;
    int pendingVideo = 0;
    std::vector<int> refuseReasons;
    int lockedPort = 0;
    int requestingPort = 0;
    // Ports, looked up again when used: discovery may delete their Links.
    std::deque<int> downstreamLinks;
    std::size_t currentDownstream = 0;
    int processingRouteRequest = 0;
    UID pendingDov;
    UID pendingCip;
    std::map<int, SavedPodInfo> savedPodData;
    std::map<UID, int> savedPodRequests;
    PodPorts podPorts_;
};
