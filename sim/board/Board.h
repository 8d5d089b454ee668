#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/DriverRecords.h"
#include "sim/board/Cable.h"
#include "sim/board/Matrix.h"

namespace sim {

// One debug trigger written to /dev/fpga, with the thread that wrote it.
struct FpgaTrigger {
    std::thread::id thread;
    std::uint16_t code;
};

// One LED request of /dev/led.
struct LedEvent {
    int index;
    int status;
};

// One request that sets or reads the board's state: a request of /dev/kel,
// the record request of /dev/di (not the cable queries, which the firmware
// makes all the time), an LED request (its index and status).
struct NodeRequest {
    std::string node;
    unsigned long request;
    int index = 0;
    int status = 0;

    bool operator==(const NodeRequest& other) const {
        return node == other.node && request == other.request && index == other.index &&
               status == other.status;
    }
};

// The simulated board's devices, registered for the lifetime of the object:
// the data-link nodes of every port with its cable, the matrix /dev/ms,
// /dev/fpga, /dev/di, /dev/led and /dev/kel. Both sides' link communications
// start on.
class Board {
public:
    // Every LED the firmware sets: 0 to 63 for the CIP-side ports, 32 to 47
    // for the DOV-side ports, and the unit's own.
    static constexpr int LED_COUNT = 64;

    Board(int dovSidePorts, int cipSidePorts);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    ~Board();

    // The cable of a port: 1 to 16 DOV side, 129 to 192 CIP side.
    Cable& cable(int port);
    Matrix& matrix() { return matrix_; }

    // The device-information record; its port counts are the board's.
    void setDiInfo(const platform::DiInfo& info);
    platform::DiInfo diInfo() const;
    void failNextDiRequest();

    std::vector<FpgaTrigger> triggers() const;
    std::vector<std::uint16_t> triggerCodes() const;
    void clearTriggers();

    int led(int index) const;
    std::vector<LedEvent> ledEvents() const;
    // Every NodeRequest so far, in the order they came, whatever the answer.
    std::vector<NodeRequest> requests() const;
    // Takes a node off the board, as a driver that is not loaded.
    void removeNode(const std::string& path);

    // A data-link time-out unit is a millisecond unless stretched: tests whose
    // peers must answer in time on a loaded machine stretch it.
    void stretchLinkTimeouts(int factor);
    int linkTimeoutFactor() const;

    bool cipCommsOn() const;
    bool dovCommsOn() const;
    bool rebootRequested() const;
    // Called on the requesting thread, after the reboot request is recorded
    // and outside the board's lock: whoever runs the board restarts the unit.
    void onReboot(std::function<void()> hook);

    // Reached by the node models.
    bool carrying(bool cipSide) const;
    int diRequest(unsigned long request, std::uintptr_t arg);
    void recordTrigger(std::uint16_t code);
    void setLed(int index, int status);
    int kelRequest(unsigned long request);

private:
    // Runs the reboot hook, outside the lock.
    void rebooted();

    Matrix matrix_;
    std::vector<std::string> paths_;
    std::map<int, std::unique_ptr<Cable>> cables_;
    mutable std::mutex lock_;
    platform::DiInfo info_{};
    bool failDi_ = false;
    std::vector<FpgaTrigger> triggers_;
    std::array<int, LED_COUNT> leds_{};
    std::vector<LedEvent> ledEvents_;
    std::vector<NodeRequest> requests_;
    bool cipOn_ = true;
    bool dovOn_ = true;
    bool reboot_ = false;
    std::function<void()> rebootHook_;
    int timeoutFactor_ = 1;
};

}  // namespace sim
