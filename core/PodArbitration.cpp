/*
 * Decides which of the inputs switched to one output holds the pod, and moves it between them. A
 * request for a CIP cabled here is settled at once when no input holds the pod, or else after the
 * CIP's status has come back through storeCipReply; a request for a CIP further on is passed along
 * and finished by routePodReply. savedPodData keeps the holder and the latest asker for an output,
 * and savedPodRequests the input on which a station asked. sharedPodPorts repeats the holder's
 * port, so it must change whenever podPort does.
 */
#include "core/PodArbitration.h"

#include "core/DynamicDB.h"
#include "core/RouteLog.h"
#include "core/SwitchHandler.h"
#include "dezedu/CipStatus.h"
#include "dezedu/DezeduHandlerKel.h"
#include "diag/DebugLog.h"
#include "diag/Hex.h"

namespace {

constexpr int PORT1 = 1;

}  // namespace

// Gives the output's entry, making a blank one if needed; a fresh entry gets port 0 in
// sharedPodPorts too, so that both know the same outputs from the start.
PodArbitration::SavedPodInfo& PodArbitration::podEntry(int outPort) {
    auto it = savedPodData.find(outPort);
    if (it != savedPodData.end()) return it->second;
    sharedPodPorts.set(outPort, 0);
    return savedPodData[outPort];
}

// The holder's port is changed through here so that the entry and sharedPodPorts stay in step;
// assigning podPort alone would leave the shared copy stale.
void PodArbitration::setPodPort(int outPort, SavedPodInfo& info, int podPort) {
    info.podPort = podPort;
    sharedPodPorts.set(outPort, podPort);
}

int PodArbitration::checkSwitchExists(int inPort) {
    DynamicDB& db = DynamicDB::instance();
    if (db.inPortSwitched(inPort) != 0) return db.getSwitchedOutPort(inPort);
    RouteLog() << "RouteHandler::checkSwitchExists - switched route does not exist";
    return 0;
}

void PodArbitration::routePodRequest(int inPort, const UID& cip, const UID& dov) {
    DynamicDB& db = DynamicDB::instance();
    SwitchHandler& matrix = SwitchHandler::instance();
    DezeduHandlerKel& sender = DezeduHandlerKel::instance();
    const int out = checkSwitchExists(inPort);
    if (out == 0) {
        RouteLog() << "RouteHandler::routePodRequest - no switch exists for this port";
        return;
    }
    if (db.isConnectedCip(cip) == 0) {
        // The answer comes back naming the station, not the input, so the input has to be stored
        // first for routePodReply to find its way back.
        savePodRequest(inPort, dov);
        sender.sendRoutePodMatingCall(out, cip, dov);
        return;
    }
    int holderPort = 0;
    for (int candidate : db.getSwitchedInPorts(out)) {
        RouteLog() << "RouteHandler::routePodRequest - checking if port 0x" << Hex{candidate}
                   << " has the pod ";
        const std::pair<int, int> status = matrix.getSwitchStatus(candidate);
        // The first input that has a valid status and the pod is taken as the holder. The search
        // can end on the asking input itself, which storeCipReply handles without a swap.
        if (status.first != 0 && status.second != 0) {
            holderPort = candidate;
            break;
        }
    }
    if (holderPort == 0) {
        // Nobody holds the pod, so the CIP need not be asked. The record and the grant follow only
        // if the matrix accepted the change, so no station is told here that it has a pod that was
        // not switched.
        if (matrix.changePodStatus(inPort, true) != 0) {
            recordPodUser(out, inPort, dov, cip);
            sender.sendRoutePodGranted(inPort, cip, dov, PORT1);
        } else {
            RouteLog() << "RouteHandler::routePodRequest - Could not add Pod";
            RouteLog() << "RouteHandler::routePodRequest - processing with: in Port 0x"
                       << Hex{inPort} << " for Dov " << dov << " for cip " << cip;
        }
        return;
    }
    RouteLog() << "RouteHandler::routePodRequest - inport has the pod so checking cip";
    if (savedPodData.count(out) == 0) {
        RouteLog() << "RouteHandler::routePodRequest - inserting new pod info but port 0x"
                   << Hex{holderPort} << " has the pod ";
    }
    // Parks the request until the CIP reports whether its user is active. podDovUid is left as it
    // was, because it still names the holder, who may have to be told; a later request on the same
    // output replaces the asker.
    SavedPodInfo& info = podEntry(out);
    info.requestPort = inPort;
    info.cipUid = cip;
    info.requestDovUid = dov;
    setPodPort(out, info, holderPort);
    sender.sendCipStatus(out, CipStatus::GET);
}

void PodArbitration::storeCipReply(int outPort, int active) {
    auto it = savedPodData.find(outPort);
    if (it == savedPodData.end()) {
        RouteLog() << "RouteHandler::storeCipReply - no saved pod info";
        return;
    }
    SavedPodInfo& info = it->second;
    if (active != 0) {
        RouteLog() << "RouteHandler::storeCipReply - pod used by " << info.podDovUid
                   << " on Port 0x" << Hex{info.podPort};
        return;
    }
    DynamicDB& db = DynamicDB::instance();
    SwitchHandler& matrix = SwitchHandler::instance();
    DezeduHandlerKel& sender = DezeduHandlerKel::instance();
    RouteLog() << "RouteHandler::storeCipReply - number of input ports switched to cip = "
               << std::dec << db.getSwitchedInPorts(outPort).size();
    if (info.podPort == 0) {
        RouteLog() << "RouteHandler::storeCipReply - saved podPort is Null";
        return;
    }
    // The asker left while the CIP was asked (its station, or the unit above
    // that carried its request): nobody takes the pod, and its holder keeps it.
    if (info.requestPort == 0 || db.getSwitchedOutPort(info.requestPort) != outPort) {
        RouteLog() << "RouteHandler::storeCipReply - asking port 0x" << Hex{info.requestPort}
                   << " no longer switched here, pod stays on port 0x" << Hex{info.podPort};
        return;
    }
    const std::pair<int, int> status = matrix.getSwitchStatus(info.podPort);
    if (status.first == 0) return;
    sender.sendRoutePodGranted(info.requestPort, info.cipUid, info.requestDovUid, PORT1);
    if (status.second != 0) {
        if (info.podPort != info.requestPort) {
            RouteLog() << "RouteHandler::storeCipReply - swap pod from port 0x" << Hex{info.podPort}
                       << " to port 0x" << Hex{info.requestPort};
            // The message needs the old podDovUid, which is overwritten further down. With the
            // holder on port 2 and the asker on port 4, port 2 gets this message, the swap is made
            // from 2 to 4, and the entry then records port 4 with the asker as holder.
            sender.sendRoutePodNoActiveUser(info.podPort, info.cipUid, info.podDovUid);
            if (matrix.swapPod(info.podPort, info.requestPort) == 0) {
                RouteLog() << "RouteHandler::storeCipReply - could not swap pod port 0x"
                           << Hex{info.podPort} << " to port 0x" << Hex{info.requestPort};
            }
        } else {
            RouteLog() << "RouteHandler::storeCipReply - no need to swap port 0x"
                       << Hex{info.podPort};
        }
    } else {
        RouteLog() << "RouteHandler::storeCipReply - Giving pod to port 0x"
                   << Hex{info.requestPort};
        matrix.changePodStatus(info.requestPort, true);
    }
    info.podDovUid = info.requestDovUid;
    setPodPort(outPort, info, info.requestPort);
}

void PodArbitration::routePodReply(int outPort, const UID& dov, const UID& cip, int granted) {
    DynamicDB& db = DynamicDB::instance();
    SwitchHandler& matrix = SwitchHandler::instance();
    DezeduHandlerKel& sender = DezeduHandlerKel::instance();
    const int podPort = getPodPort(outPort);
    const UID holder = getPodOwner(outPort, cip);
    RouteLog() << "RouteHandler::routePodReply - from port 0x" << Hex{outPort} << " cipUid " << cip
               << " dovUid " << dov << (granted != 0 ? " GRANTED " : " NOT GRANTED");
    {
        RouteLog log;
        log << "Currently Pod belongs to Dov " << holder;
        if (podPort != 0) log << " on inPort 0x" << Hex{podPort};
    }
    const Link* towardsDov = nullptr;
    // A station cabled here is reached by its own Link; one behind a cascaded unit is reached by
    // the input saved when its request was passed on. Without either, the reply is dropped.
    if (db.isConnectedDov(dov) != 0) {
        towardsDov = db.getConnectedDov(dov);
    } else if (const int saved = getSavedPodRequestPort(dov); saved != 0) {
        towardsDov = db.getLink(saved);
    }
    if (towardsDov == nullptr) {
        RouteLog() << "RouteHandler::routePodReply - could not find dov side link";
        return;
    }
    const int in = towardsDov->getPort();
    if (db.inPortSwitched(in) == 0) {
        RouteLog() << "RouteHandler::routePodReply - switched route does not "
                   << "exist for link ->" << *towardsDov;
        return;
    }
    // With no recorded holder there is nothing to swap from, and a refusal only takes the pod off
    // the asking input, so both cases set that one input directly. granted doubles as the new
    // state, on or off.
    if (podPort == 0 || granted == 0) {
        if (matrix.changePodStatus(in, granted != 0) == 0) {
            RouteLog() << "RouteHandler::routePodReply - could not change pod on port 0x" << Hex{in}
                       << " Link" << *towardsDov;
            return;
        }
    } else {
        if (podPort != in) {
            if (matrix.swapPod(podPort, in) == 0) {
                RouteLog() << "RouteHandler::routePodReply - could not swap pod port 0x"
                           << Hex{podPort} << " to port 0x" << Hex{in};
                return;
            }
            RouteLog() << "RouteHandler::routePodReply - swapped pod port 0x" << Hex{podPort}
                       << " to port 0x" << Hex{in};
        } else {
            RouteLog() << "RouteHandler::routePodReply - no need to swap port 0x" << Hex{podPort};
        }
        // Runs even without a swap: two stations behind the same cascaded unit can share an input,
        // so the pod may change hands while the port stays the same.
        if (holder != dov) {
            sender.sendRoutePodNoActiveUser(podPort, cip, holder);
        } else {
            RouteLog() << "RouteHandler::routePodReply - told the dov already " << holder;
        }
    }
    if (granted != 0) {
        recordPodUser(outPort, in, dov, cip);
        sender.sendRoutePodGranted(in, cip, dov, PORT1);
    } else {
        clearSavedPodData(outPort);
        sender.sendRoutePodNoActiveUser(in, cip, dov);
    }
}

void PodArbitration::recordPodUser(int outPort, int inPort, const UID& dov, const UID& cip) {
    SavedPodInfo& info = podEntry(outPort);
    info.podDovUid = dov;
    info.cipUid = cip;
    setPodPort(outPort, info, inPort);
    RouteLog() << "RouteHandler::recordPodUser ";
    printSavedPodInfo();
}

int PodArbitration::getPodPort(int outPort) const {
    auto it = savedPodData.find(outPort);
    return it != savedPodData.end() ? it->second.podPort : 0;
}

UID PodArbitration::getPodOwner(int outPort, const UID& cip) const {
    auto it = savedPodData.find(outPort);
    return it != savedPodData.end() && it->second.cipUid == cip ? it->second.podDovUid : UID();
}

void PodArbitration::clearSavedPodData(int outPort) {
    auto it = savedPodData.find(outPort);
    if (it != savedPodData.end()) {
        // The entry is blanked but stays, with port 0 in both places; removeSavedPodData is the
        // one that takes the output out altogether.
        it->second = SavedPodInfo();
        sharedPodPorts.set(outPort, 0);
    }
    RouteLog() << "RouteHandler::clearSavedPodData ";
    printSavedPodInfo();
}

void PodArbitration::removeSavedPodData(int outPort) {
    savedPodData.erase(outPort);
    sharedPodPorts.erase(outPort);
    RouteLog() << "RouteHandler::removeSavedPodData";
    printSavedPodInfo();
}

void PodArbitration::dovRemovedSavedPodData(int outPort, const UID& dov) {
    printSavedPodInfo();
    auto it = savedPodData.find(outPort);
    if (it == savedPodData.end()) {
        RouteLog() << "RouteHandler::dovRemovedSavedPodData - no podInfo";
    } else {
        SavedPodInfo& info = it->second;
        // The leaving station can be holder, asker or both, so the two tests are independent. The
        // holder is cleared first because the asker's branch looks at podDovUid to decide whether
        // the CIP is still needed.
        if (info.podDovUid == dov) {
            info.podDovUid.clear();
            setPodPort(outPort, info, 0);
            RouteLog() << "RouteHandler::dovRemovedSavedPodData - dov had pod ";
        }
        if (info.requestDovUid == dov) {
            info.requestDovUid.clear();
            // storeCipReply takes port 0 as an asker who has left, so a status still on its way
            // will not hand over the pod.
            info.requestPort = 0;
            // A holder left behind keeps its CIP, by which it is found.
            if (info.podDovUid == UID()) info.cipUid.clear();
        }
    }
    RouteLog() << "RouteHandler::dovRemovedSavedPodData";
    printSavedPodInfo();
}

int PodArbitration::savePodRequest(int inPort, const UID& dov) {
    // Keyed by station, so asking again on another input replaces the old one. Reading the entry
    // does not use it up; it stays until removeSavedPodRequest.
    savedPodRequests[dov] = inPort;
    printSavedPodRequests();
    return 1;
}

int PodArbitration::getSavedPodRequestPort(const UID& dov) const {
    auto it = savedPodRequests.find(dov);
    printSavedPodRequests();
    return it != savedPodRequests.end() ? it->second : 0;
}

void PodArbitration::removeSavedPodRequest(const UID& dov) {
    savedPodRequests.erase(dov);
    printSavedPodRequests();
}

void PodArbitration::printSavedPodInfo() const {
    RouteLog log;
    log << " SavedPod Info is ";
    for (const auto& [out, info] : savedPodData) {
        log << "\n OutPort 0x" << Hex{out} << " Cip" << info.cipUid << " Dov" << info.requestDovUid
            << " Pod" << info.podDovUid << " In 0x" << Hex{info.requestPort} << " Pod 0x"
            << Hex{info.podPort};
    }
    log << "\n";
}

void PodArbitration::printSavedPodRequests() const {
    RouteLog log;
    log << "SavedPodRequests are: ";
    for (const auto& [dov, port] : savedPodRequests) {
        log << "\n Dov " << dov << " on DovSide Port 0x" << Hex{port};
    }
    log << "\n";
}
