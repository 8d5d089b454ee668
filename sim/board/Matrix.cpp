/*
 * Models the video matrix's device node in memory. An open or ioctl on the node passes through
 * small adapter objects into one Matrix, which answers with 0 or a positive value on success and
 * with -1 and errno on failure. The adapters hold only references, so the Matrix has to outlive
 * the device and its open nodes. One mutex guards the switches, the logs and the injected failure
 * counts, so requests and inspection can come from different threads.
 */
#include "sim/board/Matrix.h"

#include <cerrno>

#include "platform/IoctlNumbers.h"

namespace sim {

namespace {

using platform::host::ModelNode;
using platform::host::OpenNode;
using platform::host::SimulatedDevice;

class MatrixNode : public ModelNode {
public:
    explicit MatrixNode(Matrix& matrix) : matrix_(matrix) {}
    int ioctl(unsigned long request, std::uintptr_t arg) override {
        return matrix_.request(request, reinterpret_cast<platform::SwitchSettings*>(arg));
    }

private:
    Matrix& matrix_;
};

class MatrixDevice : public SimulatedDevice {
public:
    explicit MatrixDevice(Matrix& matrix) : matrix_(matrix) {}
    std::shared_ptr<OpenNode> open(int flags) override {
        if (!matrix_.open(flags)) {
            errno = ENODEV;
            return nullptr;
        }
        return std::make_shared<MatrixNode>(matrix_);
    }

private:
    Matrix& matrix_;
};

bool validSettings(int settings) {
    return settings == platform::VIDEO_ONLY || settings == platform::VIDEO_AND_POD;
}

int fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

Matrix::Matrix(int dovSidePorts, int cipSidePorts)
    : dovPorts_(dovSidePorts), cipPorts_(cipSidePorts) {}

std::shared_ptr<SimulatedDevice> Matrix::device() {
    return std::make_shared<MatrixDevice>(*this);
}

std::optional<MatrixSwitch> Matrix::switchOf(int dovIndex) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = switches_.find(dovIndex);
    if (it == switches_.end()) return std::nullopt;
    return it->second;
}

// Skips the range checks and the log, so a state that a request would refuse can be set up too.
void Matrix::setSwitch(int dovIndex, int cipIndex, int settings) {
    std::lock_guard<std::mutex> guard(lock_);
    switches_[dovIndex] = {cipIndex, settings};
}

std::vector<MatrixCall> Matrix::calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

std::vector<int> Matrix::openFlags() const {
    std::lock_guard<std::mutex> guard(lock_);
    return openFlags_;
}

// Only the logs are emptied; the switches and any pending injected failures stay.
void Matrix::clearLog() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
    openFlags_.clear();
}

void Matrix::failOpens(int count) {
    std::lock_guard<std::mutex> guard(lock_);
    failingOpens_ = count;
}

void Matrix::failRequests(unsigned long request, int count) {
    std::lock_guard<std::mutex> guard(lock_);
    failingRequests_[request] = count;
}

bool Matrix::open(int flags) {
    std::lock_guard<std::mutex> guard(lock_);
    // Logged before the failure check, so refused opens show up in openFlags() as well.
    openFlags_.push_back(flags);
    if (failingOpens_ == 0) return true;
    --failingOpens_;
    return false;
}

int Matrix::request(unsigned long request, platform::SwitchSettings* record) {
    // A null record returns before the log and the failure count are touched, so it leaves no
    // trace in calls().
    if (record == nullptr) return fail(EFAULT);
    std::lock_guard<std::mutex> guard(lock_);
    // Copied first because a status request overwrites the caller's record, and the log keeps what
    // was passed in.
    const platform::SwitchSettings in = *record;
    // A request code without an entry gets one of zero here, which means no failure is pending.
    int& failing = failingRequests_[request];
    int result = -1;
    if (failing > 0) {
        --failing;
        errno = EIO;
    } else {
        result = answer(request, *record);
    }
    // Growing the log may change errno, so the request's value is put back for the caller.
    const int error = errno;
    calls_.push_back({request, in, result});
    errno = error;
    return result;
}

int Matrix::answer(unsigned long request, platform::SwitchSettings& record) {
    if (!onBoard(record.dovIndex)) return fail(EINVAL);
    auto it = switches_.find(record.dovIndex);
    switch (request) {
        case platform::MS_IOCTL_GET_STATUS:
            record.cipIndex = it != switches_.end() ? it->second.cipIndex : 0;
            record.settings = it != switches_.end() ? it->second.settings : 0;
            // Output 0 is a valid index, so only the return value 1 tells an unswitched input from
            // one switched to output 0.
            return it != switches_.end() ? 0 : 1;
        case platform::MS_IOCTL_ADD_SWITCH:
            if (record.cipIndex < 0 || record.cipIndex >= cipPorts_ ||
                !validSettings(record.settings)) {
                return fail(EINVAL);
            }
            // Replaces any switch the input had; several inputs may share one output.
            switches_[record.dovIndex] = {record.cipIndex, record.settings};
            return 0;
        case platform::MS_IOCTL_REMOVE_SWITCH:
            if (it != switches_.end()) switches_.erase(it);
            return 0;
        case platform::MS_IOCTL_SET_POD:
            if (!validSettings(record.settings)) return fail(EINVAL);
            if (it == switches_.end()) return fail(ENOENT);
            it->second.settings = record.settings;
            return 0;
        default:
            return fail(ENOTTY);
    }
}

}  // namespace sim
