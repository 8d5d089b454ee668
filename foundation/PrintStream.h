#pragma once

#include <memory>

#include "foundation/Writer.h"

// An output stream that also prints text: Strings, numbers, characters and
// objects, with line ends and, when autoFlush is on, a flush of the stream
// below after every block write, line feed and printed text. It does not own
// the stream below; once closed, every operation but close is refused.
class PrintStream : public OutputStream, public Object {
public:
    explicit PrintStream(OutputStream* out, bool autoFlush = false);
    PrintStream(const PrintStream&) = delete;
    PrintStream& operator=(const PrintStream&) = delete;
    ~PrintStream() override;

    void close() override;
    void flush() override;
    void write(const Ubyte* buf, int len) override;
    void write(int b) override;

    void print(const String* s);
    void print(char c);
    void print(int i);
    void print(const Object* o);
    void println();
    void println(const String* s);
    void println(char c);
    void println(int i);
    void println(const Object* o);

private:
    void init(OutputStream* out, bool autoFlush);
    void checkStatus() const;

    std::unique_ptr<OutputStreamWriter> writer_;
    OutputStream* out_ = nullptr;
    bool autoFlush_ = false;
    bool closed_ = false;
};
