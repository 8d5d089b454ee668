#pragma once

#include <cstdint>
#include <string>

#include "comms/LinkLogText.h"
#include "comms/Port.h"
#include "platform/Platform.h"

// One data-link node as the CIP-side links reach it: opened through
// DeviceComms, which stays held until the node is closed, with both
// time-outs set; then read and written a burst at a time. A role that
// reaches its node another way is a node of its own kind (SlaveNode).
class LinkNode {
public:
    // No node yet: each open names its port.
    LinkNode();
    // The node of the port, not yet open.
    explicit LinkNode(const Port& port);
    LinkNode(const LinkNode&) = delete;
    LinkNode& operator=(const LinkNode&) = delete;
    virtual ~LinkNode();

    // Opens the port's node (acquire) with both time-outs set; 1/0. A node
    // that refuses a time-out is closed again.
    int open(const Port& port, int readTimeout, int writeTimeout);
    // Closes the node; 1/0. The descriptor is kept.
    virtual int close();
    // One read into `into`; what it returned.
    virtual long read(std::uint8_t* into, unsigned count) {
        return platform::read(fd_, into, count);
    }
    // One write of `count` bytes; what it returned.
    long write(const std::uint8_t* bytes, unsigned count) {
        return platform::write(fd_, bytes, count);
    }

    bool isOpen() const { return fd_ != -1; }
    // The port and path of the last node opened, or of the constructor's.
    const Port& port() const { return port_; }
    const std::string& path() const { return path_; }
    linklog::PathText pathLine() const { return {path_}; }

protected:
    // A node reached by other means than its path, open from the start.
    LinkNode(const Port& port, int descriptor);

    // What open says on its way: the progress lines under BDTP_ALL or none,
    // and each failure's text, followed by the path or by -1 (and, when
    // there is a lead, a second line with the error number).
    struct OpenLines {
        bool traced;
        const char* openFailed;
        const char* readFailed;
        const char* readErrno;
        const char* writeFailed;
        const char* writeErrno;
    };
    virtual const OpenLines& openLines() const;
    // The descriptor of the node, or -1.
    virtual int acquire(const std::string& path);
    // The descriptor, which the node forgets: it counts as closed from now.
    int release();

private:
    bool setTimeout(unsigned long request, int timeout, const char* failed, const char* errnoLead);

    Port port_;
    std::string path_;
    int fd_ = -1;
};
