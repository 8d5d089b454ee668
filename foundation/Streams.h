#pragma once

#include <cstdint>

// The libraries' byte.
using Ubyte = std::uint8_t;

// A source of bytes. Layered streams hold the stream below through this
// interface, so any source can sit under any layer.
class InputStream {
public:
    InputStream() = default;
    virtual ~InputStream() = default;

    // How many bytes can be read without waiting, as the stream defines it.
    virtual int available() = 0;
    virtual void close() = 0;
    // The next byte as 0 to 255, or -1 at the end.
    virtual int read() = 0;
    // At most len bytes into buf; how many, or -1 at the end.
    virtual int read(Ubyte* buf, int len) = 0;

protected:
    InputStream(const InputStream&) = default;
    InputStream& operator=(const InputStream&) = default;
};

// A sink of bytes.
class OutputStream {
public:
    OutputStream() = default;
    virtual ~OutputStream() = default;

    // Pushes out what is pending and releases the sink.
    virtual void close() = 0;
    // Hands every byte written so far on to the sink.
    virtual void flush() = 0;
    virtual void write(const Ubyte* buf, int len) = 0;
    // Writes the low 8 bits of b.
    virtual void write(int b) = 0;

protected:
    OutputStream(const OutputStream&) = default;
    OutputStream& operator=(const OutputStream&) = default;
};
