#pragma once

#include "dezedu/MessageHandling.h"

class ControlKel;
class StatusRequestKel;
class SystemDiscoveryKel;
class SystemDismissServerKel;
class SystemDismissUserKel;
class SystemKel;
class SystemLoginQueryKel;

// What a received control, status or system message does: it reaches start-up
// (reboot, the FTP server), the live device database and the user store, and
// is answered through the senders. The defaults judge the message and answer
// nothing.
class ControlMessageHandling : public MessageHandling<ControlMessageHandling> {
public:
    virtual ~ControlMessageHandling() = default;
    // 1 for the requests this unit answers, 0 for every other purpose.
    virtual int process(const ControlKel& message);
    virtual int process(const StatusRequestKel& message);
    virtual int process(const SystemKel& message);
    virtual int process(const SystemLoginQueryKel& message);
    virtual int process(const SystemDismissUserKel& message);
    virtual int process(const SystemDismissServerKel& message);
    // 1 for a query from the management software, 0 otherwise.
    virtual int process(const SystemDiscoveryKel& message);
};
