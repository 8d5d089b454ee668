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

PrintStream::PrintStream(OutputStream* out, bool autoFlush) {
    init(out, autoFlush);
}

PrintStream::~PrintStream() = default;

void PrintStream::init(OutputStream* out, bool autoFlush) {
    if (out == nullptr) {
        throw new NullPointerException("PrintStream::init");
    }
    out_ = out;
    autoFlush_ = autoFlush;
    // Printed text passes through this stream's own block write.
    writer_ = std::make_unique<OutputStreamWriter>(this);
    closed_ = false;
}

void PrintStream::checkStatus() const {
    if (closed_) {
        throw new IoException("PrintStream::checkStatus: stream closed");
    }
}

void PrintStream::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    out_->close();
    out_ = nullptr;
}

void PrintStream::flush() {
    checkStatus();
    out_->flush();
}

void PrintStream::write(const Ubyte* buf, int len) {
    checkStatus();
    out_->write(buf, len);
    if (autoFlush_) {
        out_->flush();
    }
}

void PrintStream::write(int b) {
    checkStatus();
    out_->write(b);
    if (b == '\n' && autoFlush_) {
        out_->flush();
    }
}

void PrintStream::print(const String* s) {
    checkStatus();
    if (s == nullptr) {
        writer_->write(String("null"));
        writer_->flush();
        return;
    }
    writer_->write(*s);
    if (autoFlush_) {
        for (int i = 0; i < s->length(); ++i) {
            if (s->charAt(i) == '\n') {
                out_->flush();
                break;
            }
        }
    }
}

void PrintStream::print(char c) {
    write(static_cast<int>(static_cast<unsigned char>(c)));
}

void PrintStream::print(int i) {
    const String text(i);
    print(&text);
}

void PrintStream::print(const Object* o) {
    const String text = o == nullptr ? String("null") : o->toString();
    print(&text);
}

void PrintStream::println() {
    checkStatus();
    out_->write('\n');
    if (autoFlush_) {
        out_->flush();
    }
}

void PrintStream::println(const String* s) {
    print(s);
    println();
}

void PrintStream::println(char c) {
    print(c);
    println();
}

void PrintStream::println(int i) {
    print(i);
    println();
}

void PrintStream::println(const Object* o) {
    print(o);
    println();
}
