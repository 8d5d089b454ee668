#pragma once

#include <map>

#include "core/PodPorts.h"
#include "dezedu/UID.h"

// Who holds the pod of each CIP-side output, who asked for it, and its hand
// over: a station's pod request, the CIP's answer whether its user is active,
// and pod answers on their way back to the station. The saved pod data and
// the copy of its pod ports that other threads read change together. Called
// with the core lock held, except podPorts(), which any thread may read.
class PodArbitration {
public:
    // Who holds the pod of one output, and who asked for it.
    struct SavedPodInfo {
        UID cipUid;
        UID requestDovUid;
        UID podDovUid;
        int requestPort = 0;
        int podPort = 0;
    };

    // A RoutePod on a DOV-side port, a CipReply, a RoutePod from the CIP side.
    void routePodRequest(int inPort, const UID& cip, const UID& dov);
    void storeCipReply(int outPort, int active);
    void routePodReply(int outPort, const UID& dov, const UID& cip, int granted);
    // The output switched to the input, 0 when none.
    int checkSwitchExists(int inPort);

    // The saved pod data of each output.
    void recordPodUser(int outPort, int inPort, const UID& dov, const UID& cip);
    int getPodPort(int outPort) const;
    UID getPodOwner(int outPort, const UID& cip) const;
    void clearSavedPodData(int outPort);
    void removeSavedPodData(int outPort);
    void dovRemovedSavedPodData(int outPort, const UID& dov);
    void printSavedPodInfo() const;

    // The input each station's pod request or route came in on.
    int savePodRequest(int inPort, const UID& dov);
    int getSavedPodRequestPort(const UID& dov) const;
    void removeSavedPodRequest(const UID& dov);
    void printSavedPodRequests() const;

    // The pod port of each output, as the saved pod data has it.
    const PodPorts& podPorts() const { return sharedPodPorts; }

private:
    // The pod data of an output, created empty when missing.
    SavedPodInfo& podEntry(int outPort);
    void setPodPort(int outPort, SavedPodInfo& info, int podPort);

    std::map<int, SavedPodInfo> savedPodData;
    std::map<UID, int> savedPodRequests;
    PodPorts sharedPodPorts;
};
