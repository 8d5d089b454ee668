#pragma once

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// What the upgrade handling asks of the DOV update and of the CIP update: a
// request is given field by field, then started on a thread of its own, which
// sends the final reply. Both refuse a second request while one runs; the
// handling asks isUpdating first and touches nothing of a running one.

class DovUpgrader {
public:
    // From startUpdate until the update thread has sent its reply.
    virtual bool isUpdating() const = 0;
    // The DOV-side port of the DOV to upgrade.
    virtual void setPortNum(int port) = 0;
    virtual void setTargetUid(const UID& target) = 0;
    // The port the request came in on, where the reply goes.
    virtual void setReplyPort(int port) = 0;
    // The source of the request, to which the reply is addressed.
    virtual void setRequesterUid(const UID& requester) = 0;
    // 1 when the update thread was started, else 0.
    virtual int startUpdate() = 0;

protected:
    ~DovUpgrader() = default;
};

class CipUpgrader {
public:
    virtual bool isUpdating() const = 0;
    // Unpacks and checks the uploaded archive; 1 when it gave the files an
    // upgrade needs, else 0.
    virtual int untarAndVerifyUpdateFiles() = 0;
    virtual void setCipName(const UnicodeString& name) = 0;
    virtual void setTargetUid(const UID& target) = 0;
    virtual void setRequesterUid(const UID& requester) = 0;
    // The CIP-side port of the CIP to upgrade.
    virtual void setTargetPort(int port) = 0;
    virtual void setReplyPort(int port) = 0;
    virtual int startUpdate() = 0;

protected:
    ~CipUpgrader() = default;
};
