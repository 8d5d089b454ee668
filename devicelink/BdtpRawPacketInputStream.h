#pragma once

#include "foundation/Object.h"
#include "foundation/Streams.h"

// Collects one raw frame, leader to trailer, from the stream below, which it
// neither owns nor closes. Bytes before a leader are dropped, and a second
// leader starts the frame again.
class BdtpRawPacketInputStream : public Object, public InputStream {
public:
    explicit BdtpRawPacketInputStream(InputStream* source);
    BdtpRawPacketInputStream(const BdtpRawPacketInputStream&) = delete;
    BdtpRawPacketInputStream& operator=(const BdtpRawPacketInputStream&) = delete;

    // Unsupported: a frame stream reads whole frames.
    int available() override;
    void close() override;
    int read() override;
    // One raw frame into buffer, leader and trailer included; its length. A
    // frame longer than len throws, and its rest is dropped by the next
    // read's leader search. A failure of the stream below ends the read and
    // loses the frame begun.
    int read(Ubyte* buffer, int len) override;

protected:
    void checkStatus() const;

private:
    void seekLeaderCode();

    InputStream* source_;
    bool closed_ = false;
};
