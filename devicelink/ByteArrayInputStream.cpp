/*
 * Serves a caller's memory as a stream by moving a pointer forward while a count of the bytes left
 * goes down. The two change together in each read, skip and reset, and the count alone decides
 * where the data ends. A mark is a saved copy of the pair. Once closed, the stream throws on
 * further reading.
 */
#include "devicelink/ByteArrayInputStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/Exceptions.h"

ByteArrayInputStream::ByteArrayInputStream(const Ubyte* buffer, int length)
    : readPosition_(buffer), markPosition_(buffer), remaining_(length), markRemaining_(length) {
    if (buffer == nullptr) {
        throw new NullPointerException("ByteArrayInputStream<init>");
    }
    if (length < 0) {
        throw new IllegalArgumentException("ByteArrayInputStream<init>");
    }
}

ByteArrayInputStream::~ByteArrayInputStream() {
    close();
}

void ByteArrayInputStream::checkStatus() const {
    if (closed_) {
        throw new IoException("ByteArrayInputStream::checkStatus: stream closed");
    }
}

int ByteArrayInputStream::available() {
    checkStatus();
    return remaining_;
}

void ByteArrayInputStream::close() {
    remaining_ = 0;
    readPosition_ = nullptr;
    closed_ = true;
}

int ByteArrayInputStream::read() {
    checkStatus();
    if (remaining_ == 0) {
        return -1;
    }
    --remaining_;
    return *readPosition_++;
}

// With 5 bytes left and len 10, 5 are copied and returned, and the next call gives -1; len 0 gives
// 0 while bytes remain.
int ByteArrayInputStream::read(Ubyte* dest, int len) {
    checkStatus();
    if (len < 0) {
        throw new IllegalArgumentException("ByteArrayInputStream::read");
    }
    if (remaining_ == 0) {
        return -1;
    }
    const int n = std::min(len, remaining_);
    // memcpy needs valid pointers even for 0 bytes, so this test lets dest be null when len is 0.
    if (n > 0) {
        std::memcpy(dest, readPosition_, static_cast<std::size_t>(n));
    }
    readPosition_ += n;
    remaining_ -= n;
    return n;
}

int ByteArrayInputStream::skip(int n) {
    checkStatus();
    if (n < 0) {
        throw new IllegalArgumentException("ByteArrayInputStream::skip");
    }
    const int skipped = std::min(n, remaining_);
    readPosition_ += skipped;
    remaining_ -= skipped;
    return skipped;
}

void ByteArrayInputStream::mark(int readAheadLimit) {
    if (readAheadLimit < 0) {
        throw new IllegalArgumentException("ByteArrayInputStream::mark: readAheadLimit < 0");
    }
    checkStatus();
    // Position and count are saved as a pair; reset() can return here more than once, since it
    // leaves the mark in place.
    markPosition_ = readPosition_;
    markRemaining_ = remaining_;
}

void ByteArrayInputStream::reset() {
    checkStatus();
    readPosition_ = markPosition_;
    remaining_ = markRemaining_;
}
