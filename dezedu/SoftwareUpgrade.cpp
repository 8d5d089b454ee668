/*
 * Converts an upgrade message to and from its 29 bytes, prints it and hands a SoftwareUpgradeKel
 * to the current UpgradeMessageHandling. One purpose byte serves both directions: it holds either
 * a request or a result, and the target UID follows it.
 */
#include "dezedu/SoftwareUpgrade.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/UpgradeMessageHandling.h"

SoftwareUpgrade::SoftwareUpgrade(const UID& destination, std::uint32_t purpose,
                                 const UID& targetUid)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      purpose(purpose),
      targetUid(targetUid) {}

// Shared by the reading constructor and toStream(), with Self const only for the latter, so the
// two cannot drift apart in field order.
template <class Self, class Wire>
void SoftwareUpgrade::fields(Self& self, Wire&& wire) {
    // After the 20-byte header the purpose is byte 20 and the UID takes bytes 21 to 28.
    wire.byte(self.purpose).uid(self.targetUid);
}

SoftwareUpgrade::SoftwareUpgrade(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void SoftwareUpgrade::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

const char* softwareUpgradePurposeName(std::uint32_t purpose) {
    // The keys are decimal while the enum has its higher codes in hex: 0x20 is 32 and 0x95 is 149.
    // A new Purpose needs a row here to get a name in the print.
    static const ValueName names[] = {{0, "SUCCESS"},
                                      {1, "INVALID DEVICE"},
                                      {2, "INVALID_PATHNAME"},
                                      {3, "INVALID UID"},
                                      {4, "FAILED TO OPEN_FILE"},
                                      {5, "INVALID UPDATE FILE"},
                                      {6, "FAILED TO OPEN DEVICE"},
                                      {7, "TRANSMISSION FAILED"},
                                      {8, "UNKNOWN ERROR"},
                                      {32, "CIP DATALINK DOWN"},
                                      {33, "NO RESPONSE FROM CIP"},
                                      {34, "CIP UPDATE FAILED"},
                                      {149, "START UPGRADE"},
                                      {150, "UPGRADE ENDED"}};
    return nameOf(names, purpose);
}

std::ostream& operator<<(std::ostream& os, const SoftwareUpgrade& message) {
    MessagePrint print(os, " SoftwareUpgrade : ", message);
    if (print.info()) {
        os << " Info: Purpose[" << softwareUpgradePurposeName(message.getPurpose()) << "]UID["
           << message.getTargetUid() << "]";
    }
    return os;
}

int SoftwareUpgradeKel::process() {
    return UpgradeMessageHandling::current().process(*this);
}
