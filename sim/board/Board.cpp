/*
 * Models the board's device nodes: the constructor registers a device per path, opening a device
 * makes a node, and the node's calls end in this Board or in one of its Cables. Data-link nodes
 * move bytes through their port's cable and ask on each read and write whether their side is
 * carrying. The ioctl nodes hold only a handler that calls back into the board. lock_ guards the
 * settings, logs and injected failure, while cables_ is filled in the constructor and only looked
 * up afterwards, without the lock. Nodes refer to the board and its cables, so these must outlive
 * them.
 */
#include "sim/board/Board.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/IoctlNumbers.h"
#include "platform/host/SimulatedBoard.h"

namespace sim {

namespace {

using platform::host::ModelNode;
using platform::host::OpenNode;
using platform::host::SimulatedDevice;

// One open instance of a data-link node: a descriptor of its own onto the
// cable's firmware end, and the time-outs set through it.
class DataLinkNode : public OpenNode {
public:
    // The duplicate shares the firmware end's receive queue, so a burst goes to just one of the
    // nodes open on the cable. Close-on-exec keeps the descriptor out of programs started later.
    DataLinkNode(Board& board, Cable& cable, bool cipSide)
        : board_(board),
          cable_(cable),
          cipSide_(cipSide),
          fd_(::fcntl(cable.firmwareEnd(), F_DUPFD_CLOEXEC, 0)) {
        cable_.nodeOpened();
    }
    ~DataLinkNode() override { cable_.nodeClosed(); }
    int descriptor() const override { return fd_.get(); }
    // Between the reader and the cable's wait, where a reader is cancelled:
    // not instrumented, like the wait itself (see Cable::waitForBurst).
    __attribute__((no_sanitize("address"))) ssize_t read(void* buf, size_t count) override {
        return cable_.read(buf, count, readTimeout_, carrying());
    }
    ssize_t write(const void* buf, size_t count) override {
        return cable_.write(buf, count, carrying());
    }
    // The time-outs come by value; the overflow count is the result.
    int ioctl(unsigned long request, std::uintptr_t arg) override {
        const auto value = static_cast<long>(arg);
        // Only known requests reach admitRequest, so an unknown one is neither logged nor able to
        // use up an injected failure.
        switch (request) {
            case platform::DL_IOCTL_SET_READ_TIMEOUT:
                if (!cable_.admitRequest(request, value)) return -1;
                // The factor is applied when the time-out is set, so a later stretch does not
                // alter it: 50 with a factor of 4 waits 200 ms. A negative value becomes -1, no
                // limit.
                readTimeout_ =
                    value < 0 ? -1 : static_cast<int>(value) * board_.linkTimeoutFactor();
                return 0;
            case platform::DL_IOCTL_SET_WRITE_TIMEOUT:
            case platform::DL_IOCTL_GET_OVERFLOW_COUNT:
                if (!cable_.admitRequest(request, value)) return -1;
                return request == platform::DL_IOCTL_GET_OVERFLOW_COUNT ? cable_.overflowCount()
                                                                        : 0;
            default:
                errno = ENOTTY;
                return -1;
        }
    }

private:
    // An unplugged cable carries nothing, like a side whose links are off.
    bool carrying() const { return cable_.present() && board_.carrying(cipSide_); }

    Board& board_;
    Cable& cable_;
    bool cipSide_;
    platform::UniqueFd fd_;
    // Until a time-out is set, a read waits without limit.
    int readTimeout_ = -1;
};

class DataLinkDevice : public SimulatedDevice {
public:
    DataLinkDevice(Board& board, Cable& cable, bool cipSide)
        : board_(board), cable_(cable), cipSide_(cipSide) {}
    std::shared_ptr<OpenNode> open(int) override {
        return std::make_shared<DataLinkNode>(board_, cable_, cipSide_);
    }

private:
    Board& board_;
    Cable& cable_;
    bool cipSide_;
};

// A node whose only operation is an ioctl answered by the board.
template <class Handler>
class IoctlNode : public ModelNode {
public:
    explicit IoctlNode(Handler handler) : handler_(std::move(handler)) {}
    int ioctl(unsigned long request, std::uintptr_t arg) override { return handler_(request, arg); }

private:
    Handler handler_;
};

template <class Handler>
class IoctlDevice : public SimulatedDevice {
public:
    explicit IoctlDevice(Handler handler) : handler_(std::move(handler)) {}
    std::shared_ptr<OpenNode> open(int) override {
        // Each open gets its own copy of the handler; the handlers used here capture only the
        // board pointer, so the copies act on the same board.
        return std::make_shared<IoctlNode<Handler>>(handler_);
    }

private:
    Handler handler_;
};

template <class Handler>
std::shared_ptr<SimulatedDevice> ioctlDevice(Handler handler) {
    return std::make_shared<IoctlDevice<Handler>>(std::move(handler));
}

// Sets errno and yields -1 in one call, so that a handler can return it directly.
int refuse() {
    errno = ENOTTY;
    return -1;
}

}  // namespace

// Ports count from 1 on the DOV side and from 129 on the CIP side, while node names count from 0:
// /dev/dlout0 is port 1 and /dev/dlin2 is port 131. Each registered path is also kept for the
// destructor.
Board::Board(int dovSidePorts, int cipSidePorts) : matrix_(dovSidePorts, cipSidePorts) {
    info_.cipSidePorts = cipSidePorts;
    info_.dovSidePorts = dovSidePorts;
    auto add = [this](const std::string& path, std::shared_ptr<SimulatedDevice> device) {
        platform::host::registerDevice(path, std::move(device));
        paths_.push_back(path);
    };
    for (int i = 0; i < dovSidePorts; ++i) {
        // The map owns the cable through a pointer, so the reference given to the device stays
        // valid as further ports are added.
        Cable& c = *(cables_[i + 1] = std::make_unique<Cable>());
        add("/dev/dlout" + std::to_string(i), std::make_shared<DataLinkDevice>(*this, c, false));
    }
    for (int i = 0; i < cipSidePorts; ++i) {
        Cable& c = *(cables_[129 + i] = std::make_unique<Cable>());
        add("/dev/dlin" + std::to_string(i), std::make_shared<DataLinkDevice>(*this, c, true));
    }
    add("/dev/ms", matrix_.device());
    add("/dev/fpga", ioctlDevice([this](unsigned long request, std::uintptr_t arg) {
            if (request != platform::FPGA_IOCTL_DEBUG_TRIGGER) return refuse();
            const auto* trigger = reinterpret_cast<const platform::FpgaDebugTrigger*>(arg);
            // The record holds a pointer to the code, not the code itself, so both must be
            // readable during the call.
            recordTrigger(*trigger->code);
            return 0;
        }));
    add("/dev/di", ioctlDevice([this](unsigned long request, std::uintptr_t arg) {
            return diRequest(request, arg);
        }));
    add("/dev/led", ioctlDevice([this](unsigned long request, std::uintptr_t arg) {
            if (request != platform::LED_IOCTL_SET) return refuse();
            const auto* status = reinterpret_cast<const platform::LedStatus*>(arg);
            setLed(status->index, status->status);
            return 0;
        }));
    add("/dev/kel", ioctlDevice([this](unsigned long request, std::uintptr_t) {
            // kelRequest has released the lock by the time it returns, which lets the hook call
            // back into the board.
            const int result = kelRequest(request);
            if (request == platform::KEL_IOCTL_REBOOT && result == 0) rebooted();
            return result;
        }));
}

// The devices refer to this board and its cables, so they are unregistered before the members are
// destroyed.
Board::~Board() {
    for (const std::string& path : paths_) platform::host::unregisterDevice(path);
}

Cable& Board::cable(int port) {
    // Indexing the map instead would insert an empty entry for an unknown port.
    auto it = cables_.find(port);
    if (it == cables_.end())
        throw std::out_of_range("Board: no cable on port " + std::to_string(port));
    return *it->second;
}

void Board::setDiInfo(const platform::DiInfo& info) {
    std::lock_guard<std::mutex> guard(lock_);
    info_ = info;
}

platform::DiInfo Board::diInfo() const {
    std::lock_guard<std::mutex> guard(lock_);
    return info_;
}

void Board::failNextDiRequest() {
    std::lock_guard<std::mutex> guard(lock_);
    failDi_ = true;
}

// The record request is logged before the injected failure is looked at, so a failed one shows in
// requests() too. The failure hits whichever request comes next, port-state queries and unknown
// ones included, and then clears itself.
int Board::diRequest(unsigned long request, std::uintptr_t arg) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (request == platform::DI_IOCTL_GET_INFO) requests_.push_back({"/dev/di", request});
        if (failDi_) {
            failDi_ = false;
            errno = EIO;
            return -1;
        }
        if (request == platform::DI_IOCTL_GET_INFO) {
            *reinterpret_cast<platform::DiInfo*>(arg) = info_;
            return 0;
        }
    }
    if (request != platform::DI_IOCTL_GET_PORT_STATE) return refuse();
    auto* state = reinterpret_cast<platform::DiPortState*>(arg);
    // Any non-zero side means CIP: side 1 with index 2 gives port 131, side 0 with index 0 gives
    // port 1. A port without a cable is refused with EINVAL.
    int port = state->side != 0 ? 129 + state->index : 1 + state->index;
    auto it = cables_.find(port);
    if (it == cables_.end()) {
        errno = EINVAL;
        return -1;
    }
    state->result = it->second->present() ? 1 : 0;
    return 0;
}

std::vector<FpgaTrigger> Board::triggers() const {
    std::lock_guard<std::mutex> guard(lock_);
    return triggers_;
}

std::vector<std::uint16_t> Board::triggerCodes() const {
    std::vector<std::uint16_t> codes;
    // triggers() returns a copy, so the lock is not held while the codes are collected.
    for (const FpgaTrigger& t : triggers()) codes.push_back(t.code);
    return codes;
}

void Board::clearTriggers() {
    std::lock_guard<std::mutex> guard(lock_);
    triggers_.clear();
}

void Board::recordTrigger(std::uint16_t code) {
    std::lock_guard<std::mutex> guard(lock_);
    triggers_.push_back({std::this_thread::get_id(), code});
}

// Yields 0 for an index outside the table as well as for an LED that was never set.
int Board::led(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    return index >= 0 && index < LED_COUNT ? leds_[static_cast<size_t>(index)] : 0;
}

std::vector<LedEvent> Board::ledEvents() const {
    std::lock_guard<std::mutex> guard(lock_);
    return ledEvents_;
}

// An index outside the table changes no LED but is still added to both logs.
void Board::setLed(int index, int status) {
    std::lock_guard<std::mutex> guard(lock_);
    if (index >= 0 && index < LED_COUNT) leds_[static_cast<size_t>(index)] = status;
    ledEvents_.push_back({index, status});
    requests_.push_back({"/dev/led", platform::LED_IOCTL_SET, index, status});
}

std::vector<NodeRequest> Board::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

// Forgetting the path as well keeps the destructor from unregistering it again, which matters if
// another device has been registered there since.
void Board::removeNode(const std::string& path) {
    platform::host::unregisterDevice(path);
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
}

void Board::stretchLinkTimeouts(int factor) {
    std::lock_guard<std::mutex> guard(lock_);
    timeoutFactor_ = factor;
}

int Board::linkTimeoutFactor() const {
    std::lock_guard<std::mutex> guard(lock_);
    return timeoutFactor_;
}

bool Board::cipCommsOn() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cipOn_;
}

bool Board::dovCommsOn() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dovOn_;
}

bool Board::rebootRequested() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reboot_;
}

// Takes lock_ through the getters, so it must not be called with the lock held.
bool Board::carrying(bool cipSide) const {
    return cipSide ? cipCommsOn() : dovCommsOn();
}

void Board::onReboot(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(lock_);
    rebootHook_ = std::move(hook);
}

// The hook is copied under the lock and run without it: lock_ is not recursive, so a hook that
// asked the board for its state would otherwise deadlock.
void Board::rebooted() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(lock_);
        hook = rebootHook_;
    }
    if (hook) hook();
}

// Requests are logged before they are judged, refused ones included. Switching off affects both
// sides, switching on just one: after COMMS_OFF and CIP_COMMS_ON only the CIP side carries. The
// reboot flag, once set, stays set.
int Board::kelRequest(unsigned long request) {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back({"/dev/kel", request});
    switch (request) {
        case platform::KEL_IOCTL_COMMS_OFF:
            cipOn_ = dovOn_ = false;
            return 0;
        case platform::KEL_IOCTL_CIP_COMMS_ON:
            cipOn_ = true;
            return 0;
        case platform::KEL_IOCTL_DOV_COMMS_ON:
            dovOn_ = true;
            return 0;
        case platform::KEL_IOCTL_REBOOT:
            reboot_ = true;
            return 0;
        default:
            errno = ENOTTY;
            return -1;
    }
}

}  // namespace sim
