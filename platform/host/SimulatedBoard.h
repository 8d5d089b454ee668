#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/UniqueFd.h"

// The host binding of the platform seam: device nodes that the simulated board
// registers by path, and the directory that stands for the board's file system.
namespace platform::host {

// One open instance of a simulated device node. Its descriptor is a real one,
// so the numbers the firmware holds are unique and poll/select work on them.
class OpenNode {
public:
    virtual ~OpenNode() = default;
    virtual int descriptor() const = 0;
    // Each operation keeps the POSIX contract; a node that lacks one refuses it.
    virtual ssize_t read(void* buf, size_t count);
    virtual ssize_t write(const void* buf, size_t count);
    virtual off_t lseek(off_t offset, int whence);
    // The argument is the caller's pointer or value, as the driver would see it.
    virtual int ioctl(unsigned long request, std::uintptr_t arg);
};

// A node whose behaviour lies entirely in its model: its descriptor is a
// placeholder that carries no data.
class ModelNode : public OpenNode {
public:
    ModelNode();
    int descriptor() const override { return placeholder_.get(); }

private:
    UniqueFd placeholder_;
};

// A device node of the simulated board, e.g. "/dev/led".
class SimulatedDevice {
public:
    virtual ~SimulatedDevice() = default;
    // A new open instance, or null with errno set when the driver refuses.
    virtual std::shared_ptr<OpenNode> open(int flags) = 0;
};

// The directory under which every unregistered absolute path resolves. Starts
// as $KEL_BOARD_ROOT, or "board" in the working directory when that is unset.
void setBoardRoot(const std::string& dir);
std::string boardRoot();

// A path keeps the device registered last for it until it is unregistered.
void registerDevice(const std::string& path, std::shared_ptr<SimulatedDevice> device);
void unregisterDevice(const std::string& path);

}  // namespace platform::host
