#include "app/SystemInfoBlock.h"

#include <cstring>

#include "comms/IpAddr.h"
#include "dezedu/UnitIdentity.h"

namespace {

// Block types and fixed contents of the chain of typed blocks.
constexpr std::uint8_t HARDWARE_BLOCK = 2;
constexpr std::uint8_t SOFTWARE_BLOCK = 3;
constexpr std::uint8_t SUB_SYSTEM_BLOCK = 5;
constexpr std::uint8_t IDENTITY_BLOCK = 6;
constexpr std::uint8_t HARDWARE_SIZE = 11;
constexpr std::uint8_t SOFTWARE_SIZE = 9;
constexpr std::uint8_t SUB_SYSTEM_SIZE = 7;
constexpr std::uint8_t IDENTITY_SIZE = 33;
constexpr std::uint8_t PRODUCT_ID = 15;
constexpr std::uint8_t BLOCK_COUNT = 6;
constexpr std::uint8_t FPGA_SUB_SYSTEM = 1;
constexpr int UID_SIZE = 8;

std::uint8_t lowByte(std::int32_t word) {
    return static_cast<std::uint8_t>(word & 0xFF);
}

// Appends bytes to the block being built.
class Writer {
public:
    explicit Writer(std::uint8_t* out) : out_(out) {}
    void put(std::uint8_t byte) { out_[at_++] = byte; }
    void put(const std::uint8_t* bytes, int count) {
        std::memcpy(out_ + at_, bytes, static_cast<std::size_t>(count));
        at_ += count;
    }

private:
    std::uint8_t* out_;
    int at_ = 0;
};

// An FPGA sub-system block: its revision's low 16 bits as four 4-bit digits,
// the most significant first.
void putFpga(Writer& w, std::uint8_t position, std::int32_t revision) {
    w.put(SUB_SYSTEM_SIZE);
    w.put(SUB_SYSTEM_BLOCK);
    w.put(FPGA_SUB_SYSTEM);
    w.put(position);
    for (int shift = 12; shift >= 0; shift -= 4) {
        w.put(static_cast<std::uint8_t>((static_cast<std::uint32_t>(revision) >> shift) & 0xFU));
    }
}

}  // namespace

NetworkIdentity readNetworkIdentity(IpAddr& interface) {
    NetworkIdentity network;
    if (!interface.init()) {
        return network;
    }
    interface.getMacAddress(network.mac);
    std::memcpy(network.ip, interface.getIpAddress(), sizeof(network.ip));
    interface.retrieveNetmask(network.netmask);
    return network;
}

void buildSystemInfoBlock(const std::uint8_t* values, const platform::DiInfo& di,
                          const std::uint8_t* uidBytes, const NetworkIdentity& network,
                          std::uint8_t* block) {
    Writer w(block);
    w.put(HARDWARE_SIZE);
    w.put(HARDWARE_BLOCK);
    w.put(PRODUCT_ID);
    w.put(0);  // options
    w.put(lowByte(di.dovSidePorts));
    w.put(lowByte(di.cipSidePorts));
    w.put(values[0]);  // flash size
    w.put(values[1]);  // RAM size
    w.put(lowByte(di.hardwareRevision));
    w.put(BLOCK_COUNT);
    w.put(values[2]);  // flash scale
    w.put(values[3]);  // RAM scale

    w.put(SOFTWARE_SIZE);
    w.put(SOFTWARE_BLOCK);
    w.put(values + 4, 8);  // application, then boot revision

    putFpga(w, 1, di.syncMuxFpgaRevision);
    putFpga(w, 2, di.dataLinkFpgaRevision);
    putFpga(w, 3, di.dataMuxFpgaRevision);

    w.put(IDENTITY_SIZE);
    w.put(IDENTITY_BLOCK);
    w.put(uidBytes, UID_SIZE);
    w.put(values[12]);  // identity schema code
    w.put(values[13]);  // number of IP ports
    w.put(network.mac, sizeof(network.mac));
    w.put(network.ip, sizeof(network.ip));
    w.put(network.ip, sizeof(network.ip));
    w.put(network.netmask, sizeof(network.netmask));
    w.put(values + 14, 4);  // IP ports 1 and 2, high byte first
}
