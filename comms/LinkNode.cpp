/*
 * Opens a datalink device for a port, sets its timeouts and keeps the descriptor with its port and
 * path. open runs acquire, then setTimeout twice, and records port_ and path_ only when all have
 * worked; openLines supplies the log texts. Descriptors are opened and closed through DeviceComms.
 * The defaulted destructor does not call close, so the holder finishes with close or release.
 */
#include "comms/LinkNode.h"

#include <fcntl.h>

#include <cerrno>

#include "comms/OpenSerialiser.h"
#include "diag/DebugLog.h"
#include "platform/IoctlNumbers.h"

LinkNode::LinkNode() : port_(Port::none(0)) {}

LinkNode::LinkNode(const Port& port) : port_(port), path_(port.nodePath()) {}

LinkNode::LinkNode(const Port& port, int descriptor)
    : port_(port), path_(port.nodePath()), fd_(descriptor) {}

LinkNode::~LinkNode() = default;

const LinkNode::OpenLines& LinkNode::openLines() const {
    static const OpenLines lines{true,
                                 " BDTPTransport::openDevice: opening dl device failed! ",
                                 "BDTPTransport::openDevice - dl ioctl READ failed: ",
                                 "  errno is: ",
                                 " BDTPTransport::openDevice: dl ioctl WRITE failed: ",
                                 " errno is: "};
    return lines;
}

int LinkNode::acquire(const std::string& path) {
    return DeviceComms::instance().dopen(path.c_str(), O_RDWR);
}

// On failure it has already logged and closed the device, so open can simply return 0.
bool LinkNode::setTimeout(unsigned long request, int timeout, const char* failed,
                          const char* errnoLead) {
    if (platform::ioctl(fd_, request, static_cast<long>(timeout)) != -1) return true;
    // Saved at once, since logging and closing may change errno.
    const int error = errno;
    {
        DebugLog line(Debug::BDTP_ERRORS);
        line << failed << -1;
        if (errnoLead != nullptr) line << " \n" << errnoLead << error;
    }
    close();
    return false;
}

int LinkNode::open(const Port& port, int readTimeout, int writeTimeout) {
    const std::string path = port.nodePath();
    const OpenLines& lines = openLines();
    if (lines.traced)
        DebugLog(Debug::BDTP_ALL) << "BDTPTransport::openDevice - trying to open dl device..."
                                  << path;
    // Replaces fd_ without closing it, so a descriptor still held has to be closed or released
    // before open.
    fd_ = acquire(path);
    if (fd_ == -1) {
        DebugLog(Debug::BDTP_ERRORS) << lines.openFailed << path;
        return 0;
    }
    if (lines.traced)
        DebugLog(Debug::BDTP_ALL) << "BDTPTransport::openDevice - opening datalink device ok.";
    if (!setTimeout(platform::DL_IOCTL_SET_READ_TIMEOUT, readTimeout, lines.readFailed,
                    lines.readErrno))
        return 0;
    if (lines.traced) DebugLog(Debug::BDTP_ALL) << "BDTPTransport::openDevice - dl ioctl READ ok.";
    if (!setTimeout(platform::DL_IOCTL_SET_WRITE_TIMEOUT, writeTimeout, lines.writeFailed,
                    lines.writeErrno))
        return 0;
    if (lines.traced) DebugLog(Debug::BDTP_ALL) << "BDTPTransport::openDevice: dl ioctl WRITE ok.";
    port_ = port;
    path_ = path;
    return 1;
}

int LinkNode::close() {
    // dclose reports success as 0; here success is 1.
    return DeviceComms::instance().dclose(fd_) == 0 ? 1 : 0;
}

// Hands the descriptor to the caller, who has to see to its closing from then on; fd_ becomes -1
// so that the node no longer refers to it.
int LinkNode::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}
