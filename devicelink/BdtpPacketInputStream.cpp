#include "devicelink/BdtpPacketInputStream.h"

#include <algorithm>

#include "devicelink/BdtpException.h"
#include "foundation/Exceptions.h"

BdtpPacketInputStream::BdtpPacketInputStream(InputStream* source)
    : BdtpRawPacketInputStream(source) {}

int BdtpPacketInputStream::read(Ubyte* buffer, int len) {
    if (buffer == nullptr) {
        throw new NullPointerException("BdtpPacketInputStream::read(Ubyte[],int)");
    }
    const int n = BdtpRawPacketInputStream::read(frameBuffer_, std::min(len, FRAME_AREA));
    if (n <= 3) {
        throw new IllegalArgumentException(
            String("BdtpPacketInputStream::read(Ubyte[],int): bytesRead=") + n);
    }
    // The frame holds one leader, at its start, and one trailer, at its end,
    // so the packet (header, body, checksum) takes at most n - 2 bytes.
    const bdtp::Unwrapped frame =
        bdtp::unwrap(frameBuffer_, static_cast<std::size_t>(n), buffer + 1,
                     DEVICE_LINK_FRAME_LIMITS, bdtp::OddEscapes::AS_OFFSET);
    buffer[0] = frame.header;
    if (!frame.trailerSeen) {
        throw new IoException("BdtpPacketInputStream::read(Ubyte[],int): invalid escape sequence");
    }
    if (!frame.checksumOk) {
        throw new BdtpInvalidChecksumException("BdtpPacketInputStream::read(Ubyte[],int)",
                                               frame.header & 0x3F);
    }
    // Incomplete here only when the header was the one byte between leader
    // and trailer: it is the checksum, and the packet is empty.
    return frame.complete ? static_cast<int>(frame.length) + 1 : 0;
}
