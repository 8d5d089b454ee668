#pragma once

#include "devicelink/BdtpFrameLimits.h"
#include "devicelink/BdtpRawPacketInputStream.h"

// Reads one frame per array read and delivers its packet: escapes removed,
// checksum verified. After a failed read the next read seeks the next leader.
class BdtpPacketInputStream : public BdtpRawPacketInputStream {
public:
    static constexpr int FRAME_AREA = static_cast<int>(DEVICE_LINK_FRAME_LIMITS.read);

    explicit BdtpPacketInputStream(InputStream* source);

    using BdtpRawPacketInputStream::read;

    // The packet of the next frame into buffer; its length. The checksum as
    // read is left behind the packet, not counted. len bounds the raw frame
    // as well as the packet; frames longer than FRAME_AREA are refused
    // whatever len is. A frame of three bytes or fewer throws
    // IllegalArgumentException, an escape right before the trailer
    // IoException, a wrong checksum BdtpInvalidChecksumException.
    int read(Ubyte* buffer, int len) override;

private:
    Ubyte frameBuffer_[FRAME_AREA];
};
