/*
 * Sends bytes and text to one stream below. Strings, numbers and objects go through writer_, which
 * is built on this same object, while single characters and line ends go down as bytes. Every path
 * to out_ passes checkStatus first, because close sets that pointer to null.
 */
#include "foundation/PrintStream.h"

#include "foundation/Exceptions.h"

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
    // Set before the stream below is closed, so if that call throws, this stream still counts as
    // closed and a second close does nothing.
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
        // The first line feed settles it: for "a\nb\n" the scan flushes at index 1 and stops,
        // since the whole text has already been handed to the writer.
        for (int i = 0; i < s->length(); ++i) {
            if (s->charAt(i) == '\n') {
                out_->flush();
                break;
            }
        }
    }
}

void PrintStream::print(char c) {
    // Going through unsigned char keeps characters from 0x80 up at 128 to 255; a signed char would
    // arrive as a negative int.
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
