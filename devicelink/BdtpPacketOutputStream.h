#pragma once

#include "devicelink/BdtpFrameLimits.h"
#include "foundation/Object.h"
#include "foundation/Streams.h"

// Sends every array write as one frame, in one write to the stream below,
// which it does not own but closes with itself. A frame whose write fails is
// gone: nothing is kept to go out ahead of the next one.
class BdtpPacketOutputStream : public Object, public OutputStream {
public:
    static constexpr int LONGEST_FRAME = static_cast<int>(DEVICE_LINK_FRAME_LIMITS.write);

    explicit BdtpPacketOutputStream(OutputStream* target);
    BdtpPacketOutputStream(const BdtpPacketOutputStream&) = delete;
    BdtpPacketOutputStream& operator=(const BdtpPacketOutputStream&) = delete;

    // Closes the stream below as well.
    void close() override;
    void flush() override;
    // data as one frame; an empty write sends 9B C9 9C. Bytes whose frame
    // would be longer than LONGEST_FRAME throw IllegalArgumentException.
    void write(const Ubyte* data, int len) override;
    // Unsupported: a frame is written whole.
    void write(int b) override;

private:
    void checkStatus() const;

    OutputStream* target_;
    bool closed_ = false;
    Ubyte frame_[LONGEST_FRAME];
};
