#pragma once

#include "devicelink/NativeFileDescriptor.h"
#include "foundation/Streams.h"

// The raw bytes of a data-link node, read with the driver's read time-out
// and overflow report. Closing marks the stream only; the node stays open.
class DataLinkInputStream : public Object, public InputStream {
public:
    explicit DataLinkInputStream(const NativeFileDescriptor& fd);
    DataLinkInputStream(const DataLinkInputStream&) = delete;
    DataLinkInputStream& operator=(const DataLinkInputStream&) = delete;

    // The driver's receive-queue overflow counter.
    int getOverflowCount() const;
    // Always refused: the driver cannot tell.
    int available() override;
    void close() override { closed_ = 1; }
    // One byte; a time-out throws InterruptedIoException, never -1.
    int read() override;
    // One read of at most len bytes; a time-out throws InterruptedIoException.
    int read(Ubyte* buffer, int len) override;

private:
    void checkStatus() const;
    // A changed overflow counter fails the read that sees it, once.
    void checkOverflow();

    NativeFileDescriptor descriptor_;
    int closed_ = 0;
    int overflowCount_ = 0;
};

// The raw bytes to a data-link node. Closing marks the stream only.
class DataLinkOutputStream : public Object, public OutputStream {
public:
    explicit DataLinkOutputStream(const NativeFileDescriptor& fd);
    DataLinkOutputStream(const DataLinkOutputStream&) = delete;
    DataLinkOutputStream& operator=(const DataLinkOutputStream&) = delete;

    void close() override { closed_ = 1; }
    void flush() override { checkStatus(); }
    // Writes until every byte went or the driver's write time-out ended a
    // write early, which ends the call normally with the rest unsent; a
    // failed write throws InterruptedIoException.
    void write(const Ubyte* data, int len) override;
    // One byte; a failure throws IoException, a time-out InterruptedIoException.
    void write(int b) override;

private:
    void checkStatus() const;

    NativeFileDescriptor descriptor_;
    int closed_ = 0;
};
