/*
 * Opens a data-link node for reading and writing, gives the driver both time-outs and builds frame
 * streams on top of raw streams. Output passes from the frame stream to the raw stream below it
 * and on to the node; input comes back the same way through its own pair, and both pairs work on
 * one descriptor. Construction builds that chain from the bottom up, and destruction takes it down
 * from the top.
 */
#include "devicelink/BdtpSocket.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "devicelink/BdtpPacketInputStream.h"
#include "devicelink/BdtpPacketOutputStream.h"
#include "devicelink/DataLinkStreams.h"
#include "foundation/Exceptions.h"
#include "foundation/Report.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"

namespace {

constexpr int INITIAL_WRITE_TIMEOUT = 300;
constexpr int DISCARD_READ_TIMEOUT = 10;

const char* const READ_TIMEOUT_FAILED =
    "BdtpSocket::setReadTimeout: failed to set read timeout for ";
const char* const WRITE_TIMEOUT_FAILED = "BdtpSocket::init: failed to set write timeout for ";

}  // namespace

BdtpSocket::BdtpSocket(const String& deviceName) : deviceName_(deviceName) {
    if (deviceName_.isEmpty()) throw new RuntimeException("BdtpSocket<init>: missing device name!");
    // The node is the link layer's too, and the driver takes one opener: it
    // must not stay open behind a socket that was never made.
    const std::unique_ptr<char[]> path(deviceName_.toCharArray());
    platform::UniqueFd node(platform::open(path.get(), O_RDWR));
    if (!node.valid()) {
        throw new IoException(String("BdtpSocket::init: open failed for ") + deviceName_ + " " +
                              std::strerror(errno));
    }
    // The number is only lent here while node still owns it: a constructor that throws does not
    // run the destructor, so node has to do the closing.
    descriptor_.setNativeHandle(node.get());
    setReadTimeout(-1);
    setWriteTimeout(INITIAL_WRITE_TIMEOUT);
    inputStream_ = std::make_unique<DataLinkInputStream>(descriptor_);
    packetInputStream_ = std::make_unique<BdtpPacketInputStream>(inputStream_.get());
    outputStream_ = std::make_unique<DataLinkOutputStream>(descriptor_);
    packetOutputStream_ = std::make_unique<BdtpPacketOutputStream>(outputStream_.get());
    // Ownership passes only now that no later step can throw; from here on close() ends the node.
    node.release();
}

BdtpSocket::~BdtpSocket() {
    try {
        close();
    } catch (Throwable* t) {
        reportAndDelete(t);
    }
    // Each frame stream was given a plain pointer to its raw stream, so it goes first.
    packetInputStream_.reset();
    packetOutputStream_.reset();
    inputStream_.reset();
    outputStream_.reset();
}

void BdtpSocket::setTimeout(unsigned long request, int timeout, const char* failure) {
    if (platform::ioctl(descriptor_.getNativeHandle(), request, static_cast<long>(timeout)) == -1) {
        throw new IoException(String(failure) + deviceName_ + " " + std::strerror(errno));
    }
}

void BdtpSocket::setReadTimeout(int timeout) {
    setTimeout(platform::DL_IOCTL_SET_READ_TIMEOUT, timeout, READ_TIMEOUT_FAILED);
    // Recorded only after the driver took it, so a refused value leaves the getter on the last
    // accepted one.
    readTimeout_ = timeout;
}

void BdtpSocket::setWriteTimeout(int timeout) {
    setTimeout(platform::DL_IOCTL_SET_WRITE_TIMEOUT, timeout, WRITE_TIMEOUT_FAILED);
    writeTimeout_ = timeout;
}

void BdtpSocket::discardInput() {
    const int kept = readTimeout_;
    setReadTimeout(DISCARD_READ_TIMEOUT);
    try {
        // The loop has no exit of its own: a node that stays silent for the short time-out makes
        // read throw, and that ends it.
        for (;;) inputStream_->read();
    } catch (IoException* e) {
        delete e;
    }
    setReadTimeout(kept);
}

void BdtpSocket::close() {
    if (!descriptor_.valid()) return;
    packetInputStream_->close();
    packetOutputStream_->close();
    if (platform::close(descriptor_.getNativeHandle()) == -1)
        throw new IoException("BdtpSocket::close");
    // Marks the node as closed, so the destructor's own close() after an explicit one returns at
    // once.
    descriptor_.setNativeHandle(-1);
}

String BdtpSocket::toString() const {
    return getClassName() + "[deviceName=" + deviceName_ + "]";
}
