/*
 * Builds, parses, writes and prints packets whose size follows their data: PS/2 byte streams and
 * tone sequences. Both begin with the fixed size of five bytes, and when one is built for sending,
 * setCmdSize() has to follow each growth of the data so that the recorded size agrees with
 * getStreamSize(). When parsing, a PS/2 stream ends where its length byte says, whereas a tone
 * sequence takes what remains of the received bytes.
 */
#include "dezedu/Ps2Stream.h"

#include <algorithm>

#include "dezedu/MessagePrint.h"
#include "dezedu/PeripheralNames.h"
#include "diag/StreamState.h"

namespace {

void printStream(std::ostream& os, const char* label, const Ps2StreamPacket& message) {
    MessagePrint print(os, label, message);
    if (!print.info()) return;
    os << " Info: MseBytes[" << static_cast<unsigned>(message.getMouseCount()) << "] Data(0x)[ ";
    StreamState restore(os);
    os << std::uppercase << std::hex;
    for (std::uint8_t byte : message.getData()) os << static_cast<unsigned>(byte) << " ";
    os << "]";
}

}  // namespace

Ps2StreamPacket::Ps2StreamPacket(std::uint32_t type, int mouse, int other,
                                 const std::uint8_t* mouseBytes, const std::uint8_t* otherBytes)
    : Packet(PLAIN_HEADER, type, FIXED_SIZE) {
    // Mouse bytes get the room first: with mouse 200 and other 100, all 200 are kept but only 50
    // of the others. Negative counts become 0, and the limit of 250 lets the mouse count fit in
    // its byte.
    const int keptMouse = std::clamp(mouse, 0, MAX_DATA);
    const int keptOther = std::clamp(other, 0, MAX_DATA - keptMouse);
    mouseCount = static_cast<std::uint8_t>(keptMouse);
    if (mouseBytes != nullptr) data.assign(mouseBytes, mouseBytes + keptMouse);
    if (otherBytes != nullptr) data.insert(data.end(), otherBytes, otherBytes + keptOther);
    // The base was given FIXED_SIZE before the data was known; three data bytes, for example, make
    // the size 8.
    setCmdSize(getStreamSize());
}

// The data: as many bytes as the length byte says, but no more than were received.
Ps2StreamPacket::Ps2StreamPacket(const WireBytes& bytes) : Packet(bytes, FIXED_SIZE) {
    WireReader wire = payload(bytes);
    wire.byte(mouseCount);
    // Taking off what has been read leaves the data: a size of 8 less the 5 bytes of header and
    // count gives 3.
    wire.raw(data, sizeFromLengthByte() - wire.position());
}

void Ps2StreamPacket::toStream(std::uint8_t* out) const {
    WireWriter wire = writeHeader(out);
    wire.byte(mouseCount);
    wire.raw(data);
}

ToneSequenceRequest::ToneSequenceRequest(std::uint8_t duration,
                                         const std::vector<std::uint32_t>& toneList)
    : Packet(PLAIN_HEADER, TYPE, FIXED_SIZE), duration(duration) {
    // Going through addTone() applies the limit and keeps the size current, so the surplus of a
    // longer list is dropped.
    for (std::uint32_t tone : toneList) addTone(tone);
}

// The tones: every byte received after the duration.
ToneSequenceRequest::ToneSequenceRequest(const WireBytes& bytes) : Packet(bytes, FIXED_SIZE) {
    WireReader wire = payload(bytes);
    wire.byte(duration);
    wire.raw(tones, wire.remaining());
}

void ToneSequenceRequest::addTone(std::uint32_t tone) {
    // With 250 tones the packet is 255 bytes long. A further tone is dropped without telling the
    // caller.
    if (static_cast<int>(tones.size()) >= MAX_TONES) return;
    tones.push_back(tone);
    setCmdSize(getStreamSize());
}

void ToneSequenceRequest::toStream(std::uint8_t* out) const {
    WireWriter wire = writeHeader(out);
    wire.byte(duration);
    wire.raw(tones);
}

std::ostream& operator<<(std::ostream& os, const Ps2DataStream& message) {
    printStream(os, " Ps2DataStream    : ", message);
    return os;
}

std::ostream& operator<<(std::ostream& os, const Ps2CommandStream& message) {
    printStream(os, " Ps2CommandStream    : ", message);
    return os;
}

std::ostream& operator<<(std::ostream& os, const ToneSequenceRequest& message) {
    MessagePrint print(os, " ToneSequenceRequest : ", message);
    if (print.info()) {
        os << " Info: Duration[" << static_cast<unsigned>(message.getDuration()) << "Tones ";
        for (std::uint32_t tone : message.getTones()) {
            const char* name = toneName(tone);
            // A tone without a name is left out of the line, brackets included.
            if (*name != '\0') os << "[" << name << "]";
        }
    }
    print.endLine();
    return os;
}
