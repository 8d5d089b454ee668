#pragma once

#include <memory>

#include "foundation/Object.h"
#include "foundation/Streams.h"

// A buffer in front of another input stream, which it neither owns nor
// closes at destruction: single-byte reads become block reads of at most
// the buffer's size.
class BufferedInputStream : public Object, public InputStream {
public:
    explicit BufferedInputStream(InputStream* in, int size = 512);
    BufferedInputStream(const BufferedInputStream&) = delete;
    BufferedInputStream& operator=(const BufferedInputStream&) = delete;

    // The stream's available plus the bytes buffered.
    int available() override;
    // Closes the stream below; buffered bytes can still be read.
    void close() override;
    int read() override;
    // At the end of the source, the bytes still copied (0 when none), never -1.
    int read(Ubyte* buf, int len) override;

protected:
    void fill();

private:
    InputStream* in_;
    std::unique_ptr<Ubyte[]> buf_;
    int size_;
    int pos_ = 0;
    int count_ = 0;
};

// A buffer in front of another output stream, which it neither owns nor
// closes at destruction: the stream below gets blocks of the buffer's size,
// each followed by its flush. Bytes pending at destruction are dropped.
class BufferedOutputStream : public Object, public OutputStream {
public:
    explicit BufferedOutputStream(OutputStream* out, int size = 512);
    BufferedOutputStream(const BufferedOutputStream&) = delete;
    BufferedOutputStream& operator=(const BufferedOutputStream&) = delete;

    // Flushes (an I/O failure of that is dropped), then closes the stream below.
    void close() override;
    // Writes what is pending, then flushes the stream below.
    void flush() override;
    void write(const Ubyte* buf, int len) override;
    void write(int b) override;

private:
    OutputStream* out_;
    std::unique_ptr<Ubyte[]> buf_;
    int size_;
    int pos_ = 0;
    int free_;
};
