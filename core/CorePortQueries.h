#pragma once

#include "comms/LinkServices.h"

// The switch core's answers to the link layer's port questions. Neither
// takes the core lock: the CIP-side link master asks them while it holds
// DeviceComms.
class CorePortQueries : public PortQueries {
public:
    // The port scanner's answer: its scan enable and the cable read now.
    int isConnected(int port) override;
    // The pod port from the copy that the route handling keeps current.
    int getPodPort(int port) override;
};
