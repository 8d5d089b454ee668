#pragma once

#include "foundation/File.h"
#include "foundation/FileDescriptor.h"
#include "foundation/Streams.h"

// Reads a file, or an open descriptor. A file is read up to the size it had
// when it was opened (unless made unbounded); a descriptor until the system
// reports its end. The stream closes its descriptor on close or destruction,
// except standard input.
class FileInputStream : public Object, public InputStream {
public:
    // Takes over an open descriptor.
    explicit FileInputStream(FileDescriptor fd);
    explicit FileInputStream(File file);
    explicit FileInputStream(const String& path);
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;
    // A failing close is reported, never thrown.
    ~FileInputStream() override;

    void init(File file);
    FileDescriptor getFD() const { return fd_; }
    void setBounded(bool bounded) { unbounded_ = !bounded; }

    // The bytes left in the file; -1 for a descriptor.
    int available() override { return remaining_; }
    void close() override;
    // At the end of a descriptor's input this throws rather than giving -1.
    int read() override;
    int read(Ubyte* buf, int len) override;

private:
    FileDescriptor fd_;
    int remaining_ = -1;
    bool unbounded_ = true;
};

// Writes a file, created with mode 0640 when new, or an open descriptor. The
// stream closes its descriptor on close or destruction, except standard
// output and error.
class FileOutputStream : public Object, public OutputStream {
public:
    explicit FileOutputStream(FileDescriptor fd);
    explicit FileOutputStream(File file, bool append = false);
    explicit FileOutputStream(const String& path, bool append = false);
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;
    // A failing close is reported, never thrown.
    ~FileOutputStream() override;

    void init(File file, bool append);

    void close() override;
    // Nothing to do: the stream holds no buffer.
    void flush() override {}
    // Writes every byte, going on after short writes and interruptions.
    void write(const Ubyte* buf, int len) override;
    void write(int b) override;

private:
    FileDescriptor fd_;
};
