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

// How many bytes follow the fixed part: as many as the length byte says, but
// no more than were received.
int bytesAfter(const WireBytes& bytes, int fixedSize) {
    return std::max(0, std::min(bytes.at(2) + 3, bytes.size()) - fixedSize);
}

}  // namespace

Ps2StreamPacket::Ps2StreamPacket(std::uint32_t type, int mouse, int other,
                                 const std::uint8_t* mouseBytes, const std::uint8_t* otherBytes)
    : Packet(PLAIN_HEADER, type, FIXED_SIZE) {
    const int keptMouse = std::clamp(mouse, 0, MAX_DATA);
    const int keptOther = std::clamp(other, 0, MAX_DATA - keptMouse);
    mouseCount = static_cast<std::uint8_t>(keptMouse);
    if (mouseBytes != nullptr) data.assign(mouseBytes, mouseBytes + keptMouse);
    if (otherBytes != nullptr) data.insert(data.end(), otherBytes, otherBytes + keptOther);
    setCmdSize(getStreamSize());
}

Ps2StreamPacket::Ps2StreamPacket(const WireBytes& bytes)
    : Packet(bytes, FIXED_SIZE), mouseCount(bytes.at(4)) {
    const int count = bytesAfter(bytes, FIXED_SIZE);
    for (int i = 0; i < count; ++i) data.push_back(bytes.at(FIXED_SIZE + i));
}

void Ps2StreamPacket::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    out[4] = mouseCount;
    std::copy(data.begin(), data.end(), out + FIXED_SIZE);
}

ToneSequenceRequest::ToneSequenceRequest(std::uint8_t duration,
                                         const std::vector<std::uint32_t>& toneList)
    : Packet(PLAIN_HEADER, TYPE, FIXED_SIZE), duration(duration) {
    for (std::uint32_t tone : toneList) addTone(tone);
}

ToneSequenceRequest::ToneSequenceRequest(const WireBytes& bytes)
    : Packet(bytes, FIXED_SIZE), duration(bytes.at(4)) {
    const int count = std::max(0, bytes.size() - FIXED_SIZE);
    for (int i = 0; i < count; ++i) tones.push_back(bytes.at(FIXED_SIZE + i));
}

void ToneSequenceRequest::addTone(std::uint32_t tone) {
    if (static_cast<int>(tones.size()) >= MAX_TONES) return;
    tones.push_back(tone);
    setCmdSize(getStreamSize());
}

void ToneSequenceRequest::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    out[4] = duration;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        out[FIXED_SIZE + i] = static_cast<std::uint8_t>(tones[i]);
    }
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
            if (*name != '\0') os << "[" << name << "]";
        }
    }
    print.endLine();
    return os;
}
