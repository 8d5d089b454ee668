#pragma once

#include <memory>

#include "foundation/Streams.h"
#include "foundation/String.h"

// An abstract writer of 8-bit characters. A subclass supplies close, flush
// and the ranged write; the other writes are refused unless it overrides them.
class Writer : public Object {
public:
    virtual void close() = 0;
    virtual void flush() = 0;
    virtual void write(const char* cbuf, int off, int len) = 0;
    virtual void write(int c);
    virtual void write(const char* cbuf, int len);
    virtual void write(String s);
    virtual void write(String s, int off, int len);
};

// Writes characters to an output stream, one byte each, unchanged. It does
// not own the stream.
class OutputStreamWriter : public Writer {
public:
    explicit OutputStreamWriter(OutputStream* out);
    OutputStreamWriter(const OutputStreamWriter&) = delete;
    OutputStreamWriter& operator=(const OutputStreamWriter&) = delete;

    // Closes the stream (without a flush); later writes are refused.
    void close() override;
    void flush() override;
    void write(const char* cbuf, int off, int len) override;
    void write(int c) override;
    void write(const char* cbuf, int len) override;
    void write(String s) override;
    void write(String s, int off, int len) override;

    // Room for n characters in the conversion buffer.
    void ensureCapacity(int n);

private:
    void checkStatus() const;

    bool closed_ = false;
    std::unique_ptr<char[]> buf_;
    int bufSize_ = 0;
    OutputStream* out_;
};
