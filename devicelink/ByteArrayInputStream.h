#pragma once

#include "foundation/Object.h"
#include "foundation/Streams.h"

// Reads a caller's buffer, which must outlive the stream.
class ByteArrayInputStream : public Object, public InputStream {
public:
    ByteArrayInputStream(const Ubyte* buffer, int length);
    ByteArrayInputStream(const ByteArrayInputStream&) = delete;
    ByteArrayInputStream& operator=(const ByteArrayInputStream&) = delete;
    ~ByteArrayInputStream() override;

    // The bytes left.
    int available() override;
    // Nothing is left to read afterwards.
    void close() override;
    int read() override;
    // -1 when nothing is left; else the smaller of len and the bytes left.
    int read(Ubyte* dest, int len) override;

    // Advances by the smaller of n and the bytes left; how far.
    int skip(int n);
    // The start is marked from construction; the limit is only checked.
    void mark(int readAheadLimit);
    bool markSupported() const { return true; }
    void reset();

private:
    void checkStatus() const;

    const Ubyte* readPosition_;
    const Ubyte* markPosition_;
    int remaining_;
    int markRemaining_;
    bool closed_ = false;
};
