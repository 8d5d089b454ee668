#pragma once

#include <memory>
#include <string>

#include "platform/host/SimulatedBoard.h"
#include "sim/kernel/ChipImage.h"

namespace sim::kernel {

// The modules and the chip behind one board node of the host, set up once
// per process at the node's first open.
class BoardDriver {
public:
    virtual ~BoardDriver() = default;
    // Loads the modules over the chip unless they are loaded; false when they do not load.
    virtual bool ready() = 0;
    // Valid once ready() has been called.
    virtual ChipImage& chip() = 0;
};

struct DriverNodeSettings {
    std::string imagePath;  // board path of the chip's image
    unsigned major;         // of the driver's character device
    // Save the image after every write and ioctl, not only at close: for
    // users that may end without closing the node.
    bool saveEachChange;
};

// A node served by a driver over a chip whose image lives in the board root:
// the chip loads it at each open and saves it at close (and after changes
// when asked). While open, the image carries an advisory lock, so the
// driver's one-opener rule also holds between processes.
std::shared_ptr<platform::host::SimulatedDevice> makeDriverNode(BoardDriver& driver,
                                                                DriverNodeSettings settings);

}  // namespace sim::kernel
