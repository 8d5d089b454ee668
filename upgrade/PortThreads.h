#pragma once

#include "comms/CommsController.h"

// Stops and starts the link thread that serves one port, with the results of
// the communications controller: cancelThread 0 when the thread is stopped
// (or none ran), else the error number; startThread 1 when one was started.
class PortThreads {
public:
    virtual int cancelThread(int port) = 0;
    virtual int startThread(int port) = 0;

protected:
    ~PortThreads() = default;
};

// The unit's own: its communications controller.
class ControllerPortThreads final : public PortThreads {
public:
    explicit ControllerPortThreads(CommsController& controller) : controller_(controller) {}
    int cancelThread(int port) override { return controller_.cancelThread(port); }
    int startThread(int port) override { return controller_.startThread(port); }

private:
    CommsController& controller_;
};
