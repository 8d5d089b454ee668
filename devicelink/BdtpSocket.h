#pragma once

#include <memory>

#include "devicelink/NativeFileDescriptor.h"
#include "foundation/Streams.h"
#include "foundation/String.h"

// One opened data-link node offered as two pairs of streams: the raw
// data-link streams, and over them the frame streams that move one packet
// per frame. Reads wait without limit and writes 300 until told otherwise.
class BdtpSocket : public Object {
public:
    // Opens the node; when a later step fails the node is closed again
    // before the exception leaves.
    explicit BdtpSocket(const String& deviceName);
    BdtpSocket(const BdtpSocket&) = delete;
    BdtpSocket& operator=(const BdtpSocket&) = delete;
    // Closes the node (a failure is reported, never thrown) and deletes the streams.
    ~BdtpSocket() override;

    // Passed to the driver as they are; -1 reads without limit.
    void setReadTimeout(int timeout);
    void setWriteTimeout(int timeout);
    int getReadTimeout() const { return readTimeout_; }
    int getWriteTimeout() const { return writeTimeout_; }

    InputStream* getPacketInputStream() const { return packetInputStream_.get(); }
    OutputStream* getPacketOutputStream() const { return packetOutputStream_.get(); }
    FileDescriptor getFileDescriptor() const {
        return FileDescriptor(descriptor_.getNativeHandle());
    }

    // Drops whatever the node holds: reads until the first read that fails,
    // normally a short time-out.
    void discardInput();
    // Closes the frame streams and the node; a second call does nothing.
    void close();
    // "BdtpSocket[deviceName=/dev/dlout0]".
    String toString() const override;

private:
    void setTimeout(unsigned long request, int timeout, const char* failure);

    std::unique_ptr<InputStream> inputStream_;
    std::unique_ptr<InputStream> packetInputStream_;
    std::unique_ptr<OutputStream> outputStream_;
    std::unique_ptr<OutputStream> packetOutputStream_;
    int readTimeout_ = -1;
    int writeTimeout_ = 0;
    NativeFileDescriptor descriptor_;
    String deviceName_;
};
