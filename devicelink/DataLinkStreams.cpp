/*
 * Moves raw bytes between callers and an open data-link node, and turns the driver's results into
 * exceptions. A result of -1 is taken as a failure and 0 as a time-out rather than the end of the
 * data. Each successful read is followed by a look at the driver's overflow counter, so a loss in
 * the receive queue reaches the caller as a failed read. Both classes keep their own descriptor
 * object and leave the closing of the node to its owner.
 */
#include "devicelink/DataLinkStreams.h"

#include <cerrno>
#include <cstring>

#include "foundation/Exceptions.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"

namespace {

// Reads errno, so it has to run before another call can change it.
String systemError() {
    return String(std::strerror(errno));
}

}  // namespace

DataLinkInputStream::DataLinkInputStream(const NativeFileDescriptor& fd) : descriptor_(fd) {
    if (!descriptor_.valid()) throw new IoException("DataLinkInputStream<init>");
    // Overflows counted before this stream existed are taken as the starting point and do not fail
    // its first read.
    overflowCount_ = getOverflowCount();
}

int DataLinkInputStream::getOverflowCount() const {
    const int count =
        platform::ioctl(descriptor_.getNativeHandle(), platform::DL_IOCTL_GET_OVERFLOW_COUNT, 0L);
    if (count == -1) throw new IoException("DataLinkInputStream::getOverflowCount");
    return count;
}

void DataLinkInputStream::checkOverflow() {
    const int count = getOverflowCount();
    if (count == overflowCount_) return;
    // Stored before the throw, so one change is reported once: going from 3 to 5 fails this read,
    // and the next passes if the counter is still 5.
    overflowCount_ = count;
    throw new IoException("DataLinkInputStream::checkOverflow: read queue overflow");
}

void DataLinkInputStream::checkStatus() const {
    if (closed_ != 0) throw new IoException("DataLinkInputStream::checkStatus: data link closed");
}

int DataLinkInputStream::available() {
    throw new RuntimeException("DataLinkInputStream::available: unsupported operation");
}

int DataLinkInputStream::read() {
    checkStatus();
    Ubyte b = 0;
    const ssize_t n = platform::read(descriptor_.getNativeHandle(), &b, 1);
    if (n == -1) throw new IoException(String("DataLinkInputStream::read(): ") + systemError());
    if (n == 0) throw new InterruptedIoException("DataLinkInputStream::read(): timeout expired");
    // The byte has already left the node here; when the counter has changed it is dropped with the
    // exception.
    checkOverflow();
    return b;
}

int DataLinkInputStream::read(Ubyte* buffer, int len) {
    if (buffer == nullptr) throw new NullPointerException("DataLinkInputStream::read(Ubyte[],int)");
    if (len < 0) throw new IllegalArgumentException("DataLinkInputStream::read(Ubyte[],int)");
    checkStatus();
    const ssize_t n =
        platform::read(descriptor_.getNativeHandle(), buffer, static_cast<size_t>(len));
    if (n == -1)
        throw new IoException(String("DataLinkInputStream::read(Ubyte[], int): ") + systemError());
    if (n == 0)
        throw new InterruptedIoException(
            "DataLinkInputStream::read(Ubyte[], int): timeout expired");
    checkOverflow();
    return static_cast<int>(n);
}

DataLinkOutputStream::DataLinkOutputStream(const NativeFileDescriptor& fd) : descriptor_(fd) {
    if (!descriptor_.valid()) throw new IoException("DataLinkOutputStream<init>");
}

void DataLinkOutputStream::checkStatus() const {
    if (closed_ != 0) throw new IoException("DataLinkOutputStream::checkStatus: data link closed");
}

void DataLinkOutputStream::write(const Ubyte* data, int len) {
    if (data == nullptr) throw new NullPointerException("DataLinkOutputStream::write");
    if (len < 0) throw new IllegalArgumentException("DataLinkOutputStream::write");
    checkStatus();
    int written = 0;
    // The driver may take part of a block: with len 10 and 4 taken, the next round offers the 6
    // bytes from data + 4. A len of 0 makes no driver call.
    while (written < len) {
        const ssize_t n = platform::write(descriptor_.getNativeHandle(), data + written,
                                          static_cast<size_t>(len - written));
        if (n == -1) {
            throw new InterruptedIoException(String("DataLinkOutputStream::write(Ubyte[], int): ") +
                                             systemError());
        }
        if (n == 0) return;
        written += static_cast<int>(n);
    }
}

void DataLinkOutputStream::write(int b) {
    checkStatus();
    const Ubyte byte = static_cast<Ubyte>(b & 0xFF);
    const ssize_t n = platform::write(descriptor_.getNativeHandle(), &byte, 1);
    if (n == -1)
        throw new IoException(String("DataLinkOutputStream::write(int): ") + systemError());
    if (n == 0)
        throw new InterruptedIoException("DataLinkOutputStream::write(int): timeout expired");
}
