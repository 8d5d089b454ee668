#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Object.h"
#include "foundation/Streams.h"

using Bytes = std::vector<std::uint8_t>;

// Bytes in, one call at a time; at the end -1, or a time-out when asked.
class ScriptedInput : public Object, public InputStream {
public:
    explicit ScriptedInput(Bytes bytes, bool timeOutAtEnd = false)
        : bytes_(std::move(bytes)), timeOutAtEnd_(timeOutAtEnd) {}

    int available() override { return static_cast<int>(bytes_.size() - pos_); }
    void close() override { closed = true; }
    int read() override {
        if (pos_ == bytes_.size()) {
            return end();
        }
        return bytes_[pos_++];
    }
    int read(Ubyte* buf, int len) override {
        if (pos_ == bytes_.size()) {
            return end();
        }
        int n = 0;
        for (; n < len && pos_ < bytes_.size(); ++n) {
            buf[n] = bytes_[pos_++];
        }
        return n;
    }

    std::size_t position() const { return pos_; }
    bool closed = false;

private:
    int end() {
        if (timeOutAtEnd_) {
            throw new InterruptedIoException("ScriptedInput::read: time-out");
        }
        return -1;
    }

    Bytes bytes_;
    std::size_t pos_ = 0;
    bool timeOutAtEnd_;
};

// Keeps every call: the bytes of each array write, single-byte writes as
// writes of one byte marked as such, flushes and closes. Writes fail with a
// time-out while failWrites is set.
class RecordingOutput : public Object, public OutputStream {
public:
    struct Write {
        Bytes bytes;
        bool single;
    };

    void close() override { ++closes; }
    void flush() override { ++flushes; }
    void write(const Ubyte* buf, int len) override {
        fail();
        writes.push_back({Bytes(buf, buf + len), false});
    }
    void write(int b) override {
        fail();
        writes.push_back({Bytes{static_cast<std::uint8_t>(b)}, true});
    }

    // Every byte written, in order.
    Bytes all() const {
        Bytes out;
        for (const Write& w : writes) {
            out.insert(out.end(), w.bytes.begin(), w.bytes.end());
        }
        return out;
    }

    std::vector<Write> writes;
    int flushes = 0;
    int closes = 0;
    bool failWrites = false;

private:
    void fail() const {
        if (failWrites) {
            throw new InterruptedIoException("RecordingOutput::write: time-out");
        }
    }
};
