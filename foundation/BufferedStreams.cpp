/*
 * Both streams trade many small calls for a few large ones through a fixed array. On input the
 * unread bytes are the count_ bytes starting at pos_; both read methods drain them and call fill
 * when they run out, and a count_ still 0 after fill means the end. On output pos_ + free_ equals
 * size_; both write methods copy in and call flush once free_ reaches 0.
 */
#include "foundation/BufferedStreams.h"

#include <algorithm>
#include <cstring>

#include "foundation/Exceptions.h"

BufferedInputStream::BufferedInputStream(InputStream* in, int size) : in_(in), size_(size) {
    if (in == nullptr) {
        throw new NullPointerException("BufferedInputStream<init>");
    }
    if (size <= 0) {
        throw new IllegalArgumentException("BufferedInputStream<init>");
    }
    buf_.reset(new Ubyte[static_cast<std::size_t>(size)]);
}

void BufferedInputStream::fill() {
    // A source that cannot tell what is available (-1) is asked for a whole buffer.
    const int available = in_->available();
    // With a 512-byte buffer, 100 available bytes give a request for 100, and 2000 give one for
    // 512.
    const int request = available > 0 ? std::min(available, size_) : size_;
    const int n = in_->read(buf_.get(), request);
    count_ = n < 0 ? 0 : n;
    pos_ = 0;
}

int BufferedInputStream::available() {
    return in_->available() + count_;
}

void BufferedInputStream::close() {
    in_->close();
}

int BufferedInputStream::read() {
    if (count_ == 0) {
        fill();
        if (count_ == 0) {
            return -1;
        }
    }
    --count_;
    return buf_[static_cast<std::size_t>(pos_++)];
}

int BufferedInputStream::read(Ubyte* buf, int len) {
    int total = 0;
    while (len > 0) {
        if (count_ >= len) {
            std::memcpy(buf, buf_.get() + pos_, static_cast<std::size_t>(len));
            pos_ += len;
            count_ -= len;
            return total + len;
        }
        // Takes what is left when that is less than len, which may be nothing. pos_ need not move,
        // since fill sets it back to 0.
        std::memcpy(buf, buf_.get() + pos_, static_cast<std::size_t>(count_));
        buf += count_;
        len -= count_;
        total += count_;
        fill();
        if (count_ == 0) {
            return total;
        }
    }
    return total;
}

BufferedOutputStream::BufferedOutputStream(OutputStream* out, int size)
    : out_(out), size_(size), free_(size) {
    if (out == nullptr) {
        throw new NullPointerException("BufferedOutputStream<init>");
    }
    if (size <= 0) {
        throw new IllegalArgumentException("BufferedOutputStream<init>");
    }
    buf_.reset(new Ubyte[static_cast<std::size_t>(size)]);
}

void BufferedOutputStream::close() {
    try {
        flush();
    } catch (IoException* e) {
        // Exceptions are thrown as pointers, so the handler that drops one has to delete it.
        delete e;
    }
    out_->close();
}

void BufferedOutputStream::flush() {
    if (free_ < size_) {
        out_->write(buf_.get(), size_ - free_);
        // Reset only after the write has returned: if it throws, the bytes stay pending and a
        // later flush sends them.
        pos_ = 0;
        free_ = size_;
    }
    out_->flush();
}

void BufferedOutputStream::write(const Ubyte* buf, int len) {
    // With an empty 8-byte buffer, 20 bytes go out as two flushed blocks of 8, and 4 stay pending.
    // If free_ is 0 on entry, the first pass copies nothing and just flushes.
    while (len > 0) {
        const int n = std::min(free_, len);
        std::memcpy(buf_.get() + pos_, buf, static_cast<std::size_t>(n));
        pos_ += n;
        free_ -= n;
        len -= n;
        buf += n;
        if (free_ == 0) {
            flush();
        }
    }
}

void BufferedOutputStream::write(int b) {
    // A full buffer whose flush failed is flushed before it takes another byte.
    if (free_ == 0) {
        flush();
    }
    buf_[static_cast<std::size_t>(pos_++)] = static_cast<Ubyte>(b);
    if (--free_ == 0) {
        flush();
    }
}
