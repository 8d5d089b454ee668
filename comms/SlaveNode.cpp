/*
 * Opens and closes the node with direct platform calls, so no serialiser lock is held while it is
 * open, and lets a blocked read be cancelled.
 */
#include "comms/SlaveNode.h"

#include <fcntl.h>

#include "comms/Cancellation.h"
#include "diag/DebugLog.h"
#include "platform/Platform.h"

SlaveNode::SlaveNode(const Port& port) : LinkNode(port) {}

const LinkNode::OpenLines& SlaveNode::openLines() const {
    static const OpenLines lines{false,
                                 "BDTPTransport::openDevice: opening dl device failed!",
                                 "BDTPTransport::openDevice - dl ioctl failed: ",
                                 nullptr,
                                 "BDTPTransport::openDevice: dl ioctl WRITE failed: ",
                                 nullptr};
    return lines;
}

int SlaveNode::acquire(const std::string& path) {
    return platform::open(path.c_str(), O_RDWR);
}

int SlaveNode::close() {
    if (!isOpen()) return 1;
    // release comes first, so the node counts as closed even when the system refuses; a repeated
    // close then returns 1 without touching a descriptor number that may have been reused.
    if (platform::close(release()) != 0) {
        DebugLog(Debug::BDTP_ERRORS)
            << "BDTPSlave::closeDevice  -  failed to close Device " << path();
        return 0;
    }
    return 1;
}

long SlaveNode::read(std::uint8_t* into, unsigned count) {
    // The qualified name calls the base version; a plain read would come back to this override
    // without end.
    return cancellableWait([this, into, count] { return LinkNode::read(into, count); });
}
