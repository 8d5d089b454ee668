/*
 * Turns port numbers into matrix driver requests. Each operation checks its ports against the
 * unit's port map, builds records of indexes and settings, and passes a lambda to onMatrix, which
 * opens the node, runs it and closes the node again. Results come back through captured variables
 * that start as failure, so a refused port or a node that did not open needs no further handling.
 * The port map and the switched routes live in DynamicDB; only removeSwitch changes them here.
 */
#include "core/SwitchHandler.h"

#include <fcntl.h>
#include <sys/time.h>

#include <cstdio>
#include <initializer_list>

#include "comms/OpenSerialiser.h"
#include "core/DynamicDB.h"
#include "diag/DebugLog.h"
#include "diag/Hex.h"
#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"

namespace {

using platform::SwitchSettings;

constexpr const char* MATRIX_NODE = "/dev/ms";

// Asked for on each call and not cached, so the checks follow a port map that was replaced.
const PortMap& ports() {
    return DynamicDB::instance().getPortMap();
}

// False, with a line, when an input is not a DOV-side port or an output not
// a CIP-side port of this unit.
bool onThisUnit(const char* operation, std::initializer_list<int> inputs,
                std::initializer_list<int> outputs = {}) {
    auto refused = [operation](int port, const char* side) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << " SwitchHandler::" << operation << " port 0x" << Hex{port} << " is not a " << side
            << " port of this unit";
        return false;
    };
    for (int port : inputs) {
        if (ports().port(port).side() != Port::DOV) return refused(port, "DovSide");
    }
    for (int port : outputs) {
        if (ports().port(port).side() != Port::CIP) return refused(port, "CipSide");
    }
    return true;
}

// The record carries indexes, not port numbers. An output of 0 means none and is not looked up in
// the port map; its index field is then simply 0.
SwitchSettings record(int inPort, int outPort = 0, int settings = 0) {
    return {outPort != 0 ? ports().port(outPort).index() : 0, ports().port(inPort).index(),
            settings};
}

int settingsFor(bool withPod) {
    return withPod ? platform::VIDEO_AND_POD : platform::VIDEO_ONLY;
}

// The matrix trace line of one record.
void trace(const SwitchSettings& s) {
    timeval now{};
    gettimeofday(&now, nullptr);
    DebugLog log(Debug::ROUTES);
    log << " Time [" << now.tv_sec << "." << now.tv_usec << "]s SwitchHandler::Matrix DovSide 0x"
        << Hex{Port::dovSide(s.dovIndex).number()} << "<-->0x";
    // The driver may have written this index, so the port it gives is looked up in the unit's map
    // first; one that is not CIP-side here prints as N/A.
    const int output = Port::cipSide(s.cipIndex).number();
    if (ports().port(output).side() == Port::CIP) {
        log << Hex{output};
    } else {
        log << "N/A";
    }
    log << " CipSide  Settings now"
        << (s.settings == platform::VIDEO_AND_POD ? " [Video] [Pod] " : " [Video] ");
}

// One request; a failure is reported with the text and the system error.
int request(int fd, unsigned long number, SwitchSettings& s, const char* failureText) {
    const int result = platform::ioctl(fd, number, &s);
    // perror reads errno, so nothing that could change it may come between the ioctl and this
    // call.
    if (result == -1) std::perror(failureText);
    return result;
}

// Runs `requests` on the matrix node held through DeviceComms. False, after
// reporting the system error with `openText`, when the node did not open:
// the serialiser was released by the failed open, and may already be
// another thread's, so it is not closed.
template <class Requests>
bool onMatrix(const char* openText, Requests requests) {
    DeviceComms& comms = DeviceComms::instance();
    const int fd = comms.dopen(MATRIX_NODE, O_RDONLY);
    if (fd < 0) {
        std::perror(openText);
        return false;
    }
    // Steps that must not interleave with other users of DeviceComms belong inside this one call.
    requests(fd);
    comms.dclose(fd);
    return true;
}

}  // namespace

// The local static is built on first use, and threads racing here still get one object.
SwitchHandler& SwitchHandler::instance() {
    static SwitchHandler handler;
    return handler;
}

std::pair<int, int> SwitchHandler::getSwitchStatus(int inPort) {
    std::pair<int, int> answer{0, 0};
    if (!onThisUnit("getSwitchStatus", {inPort})) return answer;
    onMatrix(" SwitchHandler::getSwitchStatus  dopen", [&](int fd) {
        SwitchSettings s = record(inPort);
        const int result = request(fd, platform::MS_IOCTL_GET_STATUS, s,
                                   " SwitchHandler::getSwitchStatus error getting settings");
        answer.first = result != -1 ? 1 : 0;
        // Pod needs a result of exactly 0, while ok only excludes -1: a positive result gives (1,
        // 0).
        answer.second = result == 0 && s.settings == platform::VIDEO_AND_POD ? 1 : 0;
        if (answer.second == 0) trace(s);
    });
    return answer;
}

std::pair<int, int> SwitchHandler::isSwitched(int inPort) {
    std::pair<int, int> answer{0, 0};
    if (!onThisUnit("isSwitched", {inPort})) return answer;
    answer.first =
        onMatrix(" SwitchHandler::isSwitched   dopen",
                 [&](int fd) {
                     SwitchSettings s = record(inPort);
                     // Calls ioctl directly, not through request, so an input that is not switched
                     // is logged as unused without a system error. (1, 0) means the driver was
                     // asked and did not return 0; (0, 0) means it was not asked.
                     answer.second =
                         platform::ioctl(fd, platform::MS_IOCTL_GET_STATUS, &s) == 0 ? 1 : 0;
                     if (answer.second != 0) {
                         trace(s);
                     } else {
                         DebugLog(Debug::ROUTES)
                             << " SwitchHandler:: inport 0x" << Hex{inPort} << " not used";
                     }
                 })
            ? 1
            : 0;
    return answer;
}

// The route is not recorded in DynamicDB here; a caller that wants it known there adds it after a
// result of 1.
int SwitchHandler::addSwitch(int inPort, int outPort, bool withPod) {
    if (!onThisUnit("addSwitch", {inPort}, {outPort})) return 0;
    int ok = 0;
    onMatrix(" SwitchHandler::addSwitch  dopen", [&](int fd) {
        SwitchSettings s = record(inPort, outPort, settingsFor(withPod));
        ok = request(fd, platform::MS_IOCTL_ADD_SWITCH, s,
                     " SwitchHandler::addSwitch using settings") != -1;
        trace(s);
    });
    return ok;
}

int SwitchHandler::removeSwitch(int inPort) {
    if (!onThisUnit("removeSwitch", {inPort})) return 0;
    int ok = 0;
    onMatrix(" SwitchHandler::removeSwitch  dopen", [&](int fd) {
        SwitchSettings s = record(inPort);
        ok =
            request(fd, platform::MS_IOCTL_REMOVE_SWITCH, s, " SwitchHandler::removeSwitch ") != -1;
        trace(s);
        // Inside the lambda, so the route is forgotten while the node is still held, and stays
        // recorded when the node did not open and no request was made.
        DynamicDB::instance().removeSwitchedRoute(inPort);
    });
    return ok;
}

int SwitchHandler::changePodStatus(int inPort, bool withPod) {
    if (!onThisUnit("changePodStatus", {inPort})) return 0;
    int ok = 0;
    onMatrix("SwitchHandler::changePodStatus -- dopen", [&](int fd) {
        SwitchSettings s = record(inPort, 0, settingsFor(withPod));
        ok = request(fd, platform::MS_IOCTL_SET_POD, s,
                     " SwitchHandler::changePodStatus Error settings now ") != -1;
        trace(s);
    });
    return ok;
}

int SwitchHandler::swapPod(int fromPort, int toPort) {
    if (!onThisUnit("swapPod", {fromPort, toPort})) return 0;
    int ok = 0;
    onMatrix(" SwitchHandler::swapPod  dopen", [&](int fd) {
        SwitchSettings from = record(fromPort, 0, platform::VIDEO_ONLY);
        SwitchSettings to = record(toPort, 0, platform::VIDEO_AND_POD);
        // The old input drops to video only before the new one gains the pod, both in one hold of
        // the node. swapPod(1, 2) sends input 1 with VIDEO_ONLY, then input 2 with VIDEO_AND_POD.
        const bool fromOk = request(fd, platform::MS_IOCTL_SET_POD, from,
                                    "SwitchHandler::swapPod Error problem with from port") != -1;
        const bool toOk = request(fd, platform::MS_IOCTL_SET_POD, to,
                                  "SwitchHandler::swapPod Error problem with to  port") != -1;
        ok = fromOk && toOk;
        if (!ok) {
            trace(from);
            trace(to);
        }
    });
    return ok;
}

// currentOutPort is only compared with 0; it is neither checked against the port map nor sent,
// because the remove record names the input alone.
int SwitchHandler::swapSwitch(int inPort, int currentOutPort, int newOutPort, bool withPod) {
    if (!onThisUnit("swapSwitch", {inPort}, {newOutPort})) return 0;
    int ok = 0;
    onMatrix(" SwitchHandler::swapSwitch  dopen", [&](int fd) {
        SwitchSettings remove = record(inPort);
        SwitchSettings add = record(inPort, newOutPort, settingsFor(withPod));
        // No current output counts as a successful remove: swapSwitch(1, 0, 129, true) makes a
        // single add request, whose result alone decides.
        const bool removeOk =
            currentOutPort == 0 || request(fd, platform::MS_IOCTL_REMOVE_SWITCH, remove,
                                           " SwitchHandler::swapSwitch using from settings") != -1;
        const bool addOk = request(fd, platform::MS_IOCTL_ADD_SWITCH, add,
                                   " SwitchHandler::swapSwitch using to settings") != -1;
        ok = removeOk && addOk;
        if (!ok) {
            if (currentOutPort != 0) trace(remove);
            trace(add);
        }
    });
    return ok;
}
