/*
 * Turns character writes into byte writes on an output stream; the base class refuses the forms it
 * does not implement. Flush and the writes first check that the writer is open. Character arrays
 * go straight to the stream, while strings are copied through a buffer the writer owns.
 */
#include "foundation/Writer.h"

#include "foundation/Exceptions.h"

namespace {

const Ubyte* bytes(const char* chars) {
    return reinterpret_cast<const Ubyte*>(chars);
}

[[noreturn]] void unsupported() {
    throw new RuntimeException("Writer::write: unsupported operation");
}

}  // namespace

void Writer::write(int) {
    unsupported();
}

void Writer::write(const char*, int) {
    unsupported();
}

void Writer::write(String) {
    unsupported();
}

void Writer::write(String, int, int) {
    unsupported();
}

OutputStreamWriter::OutputStreamWriter(OutputStream* out) : out_(out) {
    if (out == nullptr) {
        throw new NullPointerException("OutputStreamWriter<init>");
    }
    ensureCapacity(32);
}

void OutputStreamWriter::ensureCapacity(int n) {
    // Twice the request is allocated: 32 gives 64 bytes, 33 then gives 66. Old contents are
    // dropped, which is harmless because a string write refills the buffer from its start.
    if (static_cast<long long>(bufSize_) < 2LL * n) {
        buf_.reset(new char[static_cast<std::size_t>(2 * n)]);
        bufSize_ = 2 * n;
    }
}

void OutputStreamWriter::checkStatus() const {
    if (closed_) {
        throw new IoException("OutputStreamWriter::checkStatus: writer closed");
    }
}

void OutputStreamWriter::close() {
    // A repeated close does not reach the stream. If the stream's close throws, closed_ stays
    // false and a later close tries again.
    if (!closed_) {
        out_->close();
    }
    closed_ = true;
}

void OutputStreamWriter::flush() {
    checkStatus();
    out_->flush();
}

void OutputStreamWriter::write(const char* cbuf, int off, int len) {
    checkStatus();
    out_->write(bytes(cbuf + off), len);
}

void OutputStreamWriter::write(int c) {
    checkStatus();
    // Only the low eight bits are written: 0x141 goes out as 0x41.
    const Ubyte b = static_cast<Ubyte>(c);
    out_->write(&b, 1);
}

void OutputStreamWriter::write(const char* cbuf, int len) {
    checkStatus();
    out_->write(bytes(cbuf), len);
}

void OutputStreamWriter::write(String s) {
    write(s, 0, s.length());
}

void OutputStreamWriter::write(String s, int off, int len) {
    checkStatus();
    ensureCapacity(len);
    s.getChars(off, off + len, buf_.get(), 0);
    out_->write(bytes(buf_.get()), len);
}
