/*
 * Fills a caller's fixed buffer from the front, with a write pointer and a count of the free bytes
 * that move together. The room is checked before anything is copied, so a refused block leaves
 * both as they were. The mark saves the pair, which lets a caller take back a tail it has begun to
 * write.
 */
#include "devicelink/ByteArrayOutputStream.h"

#include <cstring>

#include "foundation/Exceptions.h"

ByteArrayOutputStream::ByteArrayOutputStream(Ubyte* buffer, int capacity)
    : writePosition_(buffer),
      markPosition_(buffer),
      capacity_(capacity),
      remaining_(capacity),
      markRemaining_(capacity) {
    if (buffer == nullptr) {
        throw new NullPointerException("ByteArrayOutputStream<init>");
    }
    if (capacity < 0) {
        throw new IllegalArgumentException("ByteArrayOutputStream<init>");
    }
}

ByteArrayOutputStream::~ByteArrayOutputStream() {
    close();
}

void ByteArrayOutputStream::checkStatus() const {
    if (closed_) {
        throw new IoException("ByteArrayOutputStream::checkStatus: stream closed");
    }
}

void ByteArrayOutputStream::close() {
    closed_ = true;
}

void ByteArrayOutputStream::flush() {
    checkStatus();
}

void ByteArrayOutputStream::write(const Ubyte* data, int len) {
    checkStatus();
    if (len < 0) {
        throw new IllegalArgumentException("ByteArrayOutputStream::write");
    }
    if (len > remaining_) {
        throw new IoException("ByteArrayOutputStream::write");
    }
    if (len > 0) {
        std::memcpy(writePosition_, data, static_cast<std::size_t>(len));
        writePosition_ += len;
        remaining_ -= len;
    }
}

void ByteArrayOutputStream::write(int b) {
    checkStatus();
    if (remaining_ == 0) {
        throw new IoException("ByteArrayOutputStream::write");
    }
    *writePosition_++ = static_cast<Ubyte>(b);
    --remaining_;
}

void ByteArrayOutputStream::mark() {
    markPosition_ = writePosition_;
    markRemaining_ = remaining_;
}

void ByteArrayOutputStream::reset() {
    checkStatus();
    // After 4 bytes, mark() and 6 more, this brings size() from 10 down to 4; the 6 bytes stay in
    // the buffer until they are overwritten.
    writePosition_ = markPosition_;
    remaining_ = markRemaining_;
}
