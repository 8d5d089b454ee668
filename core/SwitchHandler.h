#pragma once

#include <utility>

// The one driver of the unit's matrix (/dev/ms): switches a DOV-side input
// to a CIP-side output, video always and the pod (keyboard and mouse) when
// asked. Each operation opens the node through DeviceComms, so it never
// overlaps a CIP-side link exchange or another matrix operation. A port
// that is not on this unit's side is refused with a line and reaches no
// request. Results: 1 success, 0 failure.
class SwitchHandler {
public:
    static SwitchHandler& instance();
    SwitchHandler(const SwitchHandler&) = delete;
    SwitchHandler& operator=(const SwitchHandler&) = delete;

    // (ok, pod): ok when the status request succeeded; pod when the input is
    // switched with video and pod.
    std::pair<int, int> getSwitchStatus(int inPort);
    // (ok, switched): ok when the node opened.
    std::pair<int, int> isSwitched(int inPort);
    int addSwitch(int inPort, int outPort, bool withPod);
    // Also forgets the input's switched route in DynamicDB once the request
    // is made, whatever the driver answered.
    int removeSwitch(int inPort);
    int changePodStatus(int inPort, bool withPod);
    // The pod moves from one input to another; both requests are made.
    int swapPod(int fromPort, int toPort);
    // Removes the switch to currentOutPort (0: none) and switches the input
    // to newOutPort; the add is made even when the remove failed.
    int swapSwitch(int inPort, int currentOutPort, int newOutPort, bool withPod);

private:
    SwitchHandler() = default;
};
