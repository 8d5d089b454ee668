#pragma once

#include "foundation/Object.h"
#include "foundation/Streams.h"

// Writes into a caller's buffer of fixed capacity, which must outlive the
// stream; a write that does not fit throws and stores nothing.
class ByteArrayOutputStream : public Object, public OutputStream {
public:
    ByteArrayOutputStream(Ubyte* buffer, int capacity);
    ByteArrayOutputStream(const ByteArrayOutputStream&) = delete;
    ByteArrayOutputStream& operator=(const ByteArrayOutputStream&) = delete;
    ~ByteArrayOutputStream() override;

    // The buffer keeps what was written.
    void close() override;
    void flush() override;
    void write(const Ubyte* data, int len) override;
    void write(int b) override;

    // Bytes written since the start or the last reset.
    int size() const { return capacity_ - remaining_; }
    // The start is marked from construction.
    void mark();
    // Back to the mark, dropping what was written after it.
    void reset();

private:
    void checkStatus() const;

    Ubyte* writePosition_;
    Ubyte* markPosition_;
    int capacity_;
    int remaining_;
    int markRemaining_;
    bool closed_ = false;
};
