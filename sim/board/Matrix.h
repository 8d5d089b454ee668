#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DriverRecords.h"
#include "platform/host/SimulatedBoard.h"

namespace sim {

// One request made of /dev/ms: the record as the caller passed it in, and
// what the request returned.
struct MatrixCall {
    unsigned long request;
    platform::SwitchSettings record;
    int result;
};

// The switch of one input: the output's index and the settings.
struct MatrixSwitch {
    int cipIndex;
    int settings;
};

// The video and keyboard/mouse matrix behind /dev/ms: one switch or none per
// input of the board. Each request is logged; requests and opens can be made
// to fail. An index outside the board, or settings other than video only or
// video and pod, are refused with EINVAL; a pod change on an input that is
// not switched with ENOENT; an injected failure with EIO.
class Matrix {
public:
    Matrix(int dovSidePorts, int cipSidePorts);
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    // The node model to register as /dev/ms.
    std::shared_ptr<platform::host::SimulatedDevice> device();

    std::optional<MatrixSwitch> switchOf(int dovIndex) const;
    // Sets an input's switch directly, without a request.
    void setSwitch(int dovIndex, int cipIndex, int settings);
    std::vector<MatrixCall> calls() const;
    // The flags of every open of the node so far.
    std::vector<int> openFlags() const;
    void clearLog();

    // The next `count` opens fail (ENODEV).
    void failOpens(int count);
    // The next `count` requests of this kind fail (EIO) and change nothing.
    void failRequests(unsigned long request, int count);

    // Reached by the node: an open, and one request on the caller's record.
    bool open(int flags);
    int request(unsigned long request, platform::SwitchSettings* record);

private:
    int answer(unsigned long request, platform::SwitchSettings& record);
    bool onBoard(int dovIndex) const { return dovIndex >= 0 && dovIndex < dovPorts_; }

    const int dovPorts_;
    const int cipPorts_;
    mutable std::mutex lock_;
    std::map<int, MatrixSwitch> switches_;
    std::vector<MatrixCall> calls_;
    std::vector<int> openFlags_;
    int failingOpens_ = 0;
    std::map<unsigned long, int> failingRequests_;
};

}  // namespace sim
