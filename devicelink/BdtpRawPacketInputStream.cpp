/*
 * Cuts raw frames out of a byte stream by reading single bytes: it skips to a leader, then
 * collects up to the trailer in the caller's buffer. Escapes and the checksum are left as they are
 * for BdtpPacketInputStream. No frame state is kept between calls, so each read begins with a new
 * leader search.
 */
#include "devicelink/BdtpRawPacketInputStream.h"

#include "devicelink/ByteArrayOutputStream.h"
#include "foundation/Exceptions.h"
#include "framing/BdtpFrame.h"

BdtpRawPacketInputStream::BdtpRawPacketInputStream(InputStream* source) : source_(source) {
    if (source == nullptr) {
        throw new NullPointerException("BdtpRawPacketInputStream<init>");
    }
}

void BdtpRawPacketInputStream::checkStatus() const {
    if (closed_) {
        throw new IoException("BdtpRawPacketInputStream::checkStatus: stream closed");
    }
}

int BdtpRawPacketInputStream::available() {
    checkStatus();
    throw new RuntimeException("BdtpRawPacketInputStream::available: unsupported operation");
}

void BdtpRawPacketInputStream::close() {
    // Marks only this stream closed; the source stays open for its owner.
    closed_ = true;
}

int BdtpRawPacketInputStream::read() {
    throw new RuntimeException("BdtpRawPacketInputStream::read(): unsupported operation");
}

void BdtpRawPacketInputStream::seekLeaderCode() {
    for (;;) {
        const int c = source_->read();
        if (c < 0) {
            throw new IoException("BdtpRawPacketInputStream::seekLeaderCode");
        }
        if (c == bdtp::LEADER) {
            return;
        }
    }
}

int BdtpRawPacketInputStream::read(Ubyte* buffer, int len) {
    if (buffer == nullptr) {
        throw new NullPointerException("BdtpRawPacketInputStream::read(Ubyte[],int)");
    }
    if (len < 0) {
        throw new IllegalArgumentException("BdtpRawPacketInputStream::read(Ubyte[],int)");
    }
    checkStatus();
    ByteArrayOutputStream frame(buffer, len);
    seekLeaderCode();
    frame.write(bdtp::LEADER);
    for (;;) {
        const int c = source_->read();
        if (c < 0) {
            throw new IoException("BdtpRawPacketInputStream::read(Ubyte[],int)");
        }
        if (c == bdtp::TRAILER) {
            break;
        }
        if (c == bdtp::LEADER) {
            // Rewinds to the buffer's start, and the write below stores the new leader there.
            // Leader, A, leader, B, trailer thus yields leader, B, trailer with length 3.
            frame.reset();
        }
        frame.write(c);
    }
    frame.write(bdtp::TRAILER);
    return frame.size();
}
