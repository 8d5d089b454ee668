#pragma once

#include "comms/LinkNode.h"

// A DOV-side node as its slave reaches it: opened directly, not through
// DeviceComms (the slave threads never wait for the CIP-side sweep), and
// quietly; closed for good, so that another user (the firmware update) can
// open it; and read where the slave thread may be cancelled, as it waits
// for the station's next frame.
class SlaveNode : public LinkNode {
public:
    explicit SlaveNode(const Port& port);

    // 1 also when the node is not open.
    int close() override;
    long read(std::uint8_t* into, unsigned count) override;

protected:
    const OpenLines& openLines() const override;
    int acquire(const std::string& path) override;
};
