/*
 * Carries nine PS/2 status bytes in two packet layouts and prints them. One template does the
 * copying, reading and writing for both base classes, and its two instantiations here serve the
 * extern declarations in the header. A received Ps2PeripheralStatus has its flag bytes normalised
 * during construction, before a caller can read them. The print operators ask MessagePrint whether
 * the info part is wanted, then pick the bytes by index.
 */
#include "dezedu/Ps2Status.h"

#include <algorithm>

#include "dezedu/MessagePrint.h"
#include "dezedu/PeripheralNames.h"
#include "diag/DebugLog.h"
#include "diag/StreamState.h"

namespace {

const char* yesNo(std::uint32_t flag) {
    return flag != 0 ? "YES" : "NO";
}

}  // namespace

template <class Base>
Ps2StatusPacket<Base>::Ps2StatusPacket(const WireBytes& bytes) : Base(bytes, STREAM_SIZE) {
    Base::payload(bytes).raw(status);
}

template <class Base>
void Ps2StatusPacket<Base>::copyStatus(int count, const std::uint8_t* bytes) {
    // A count of 12 is cut to 9 and one of -1 becomes 0. With a count of 4, bytes 4 to 8 keep the
    // zeros of the member's initialiser, so the packet still has its full length.
    const int kept = std::clamp(count, 0, STATUS_SIZE);
    if (bytes != nullptr) std::copy(bytes, bytes + kept, status.begin());
}

template <class Base>
void Ps2StatusPacket<Base>::toStream(std::uint8_t* out) const {
    this->writeHeader(out).raw(status);
}

// These must stay below the member definitions, because an explicit instantiation covers only the
// members defined before it.
template class Ps2StatusPacket<Packet>;
template class Ps2StatusPacket<UidPacket>;

int PeripheralStatusRequestKel::process() {
    DebugLog(DebugLog::ALWAYS)
        << " processing the PeripheralStatusRequestKel packet \r\n       (only done in the cip)";
    return 1;
}

Ps2PeripheralStatus::Ps2PeripheralStatus(const WireBytes& bytes) : Ps2StatusPacket(bytes) {
    // Any non-zero flag becomes 1, so a received 0x80 is also written back as 1. Bytes given to
    // the sending constructor or to setStatus() are kept as they are.
    for (std::size_t yesOrNo = 3; yesOrNo <= 5; ++yesOrNo) status[yesOrNo] = status[yesOrNo] != 0;
}

int Ps2PeripheralStatusKel::process() {
    DebugLog(DebugLog::ALWAYS)
        << " processing the Ps2PeripheralStatusKel packet (only done in dov) /n";
    return 1;
}

std::ostream& operator<<(std::ostream& os, const Ps2StatusResponse& message) {
    MessagePrint print(os, " Ps2StatusResponse  :", message);
    if (print.info()) {
        const Ps2StatusResponse::Status& s = message.getStatus();
        StreamState restore(os);
        os << std::uppercase << std::hex << " Info:  Kbd <<Type[" << keyboardTypeName(s[0])
           << "]Mode[" << keyboardModeName(s[1]) << "]LedsOn[";
        printLeds(os, s[2]);
        // Without the cast the byte would print as a character, 0x2B as a plus sign.
        os << "]Rate[0x" << static_cast<unsigned>(s[3]) << "]Country[" << countryName(s[4])
           << "]>> Mse <<Type[" << mouseTypeName(s[5]) << "]StatusOn[";
        printMouseStatus(os, s[6]);
        os << "]Resolution[" << resolutionName(s[7]) << "]Rate[";
        printSampleRate(os, s[8]);
        os << "]>>";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const PeripheralStatusRequest& message) {
    MessagePrint print(os, " PeripheralStatusRequest : ", message);
    if (print.info()) os << " Info: None";
    return os;
}

std::ostream& operator<<(std::ostream& os, const Ps2PeripheralStatus& message) {
    MessagePrint print(os, " Ps2PeripheralStatus  :", message);
    if (print.info()) {
        // The indexes differ from those of Ps2StatusResponse: byte 2 is the rate here but holds
        // the LED bits there.
        const Ps2PeripheralStatus::Status& s = message.getStatus();
        StreamState restore(os);
        os << std::uppercase << std::hex << " Info: << Kbd Mode[" << keyboardModeName(s[0])
           << "]LedsOn[";
        printLeds(os, s[1]);
        os << "]Rate[0x" << static_cast<unsigned>(s[2]) << "] >>"
           << "MseStatus[" << yesNo(s[3]) << "]MsePrompt[" << yesNo(s[4]) << "]MseScaleNormal["
           << yesNo(s[5]) << "]MseScrollDriverType[" << scrollDriverName(s[6]) << "]Resolution["
           << resolutionName(s[7]) << "]Rate[";
        printSampleRate(os, s[8]);
        os << "]>>";
    }
    return os;
}
