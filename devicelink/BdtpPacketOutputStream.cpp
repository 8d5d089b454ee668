/*
 * Turns each array write into one complete frame, built in a member buffer by bdtp::wrap and
 * passed to the target in a single write followed by a flush. Once closed, writes and flushes
 * throw IoException.
 */
#include "devicelink/BdtpPacketOutputStream.h"

#include "foundation/Exceptions.h"

BdtpPacketOutputStream::BdtpPacketOutputStream(OutputStream* target) : target_(target) {
    if (target == nullptr) {
        throw new NullPointerException("BdtpPacketOutputStream<init>");
    }
}

void BdtpPacketOutputStream::checkStatus() const {
    if (closed_) {
        throw new IoException("BdtpPacketOutputStream::checkStatus: data link closed");
    }
}

void BdtpPacketOutputStream::close() {
    // Set first, so this stream stays closed even if closing the target throws.
    closed_ = true;
    target_->close();
}

void BdtpPacketOutputStream::flush() {
    checkStatus();
    target_->flush();
}

void BdtpPacketOutputStream::write(const Ubyte* data, int len) {
    if (data == nullptr) {
        throw new NullPointerException("BdtpPacketOutputStream::write");
    }
    if (len < 0) {
        throw new IllegalArgumentException("BdtpPacketOutputStream::write");
    }
    checkStatus();
    const std::size_t n = bdtp::wrap({nullptr, 0}, {data, static_cast<std::size_t>(len)}, frame_,
                                     DEVICE_LINK_FRAME_LIMITS);
    // A result of 0 means the frame did not fit; nothing has reached the target yet.
    if (n == 0) {
        throw new IllegalArgumentException("BdtpPacketOutputStream::write");
    }
    target_->write(frame_, static_cast<int>(n));
    flush();
}

void BdtpPacketOutputStream::write(int) {
    throw new RuntimeException("BdtpPacketOutputStream::write(): unsupported operation");
}
