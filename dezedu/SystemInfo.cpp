/*
 * Converts a unit's name and information block to and from the wire and prints the block field by
 * field. The message carries the 80 bytes undecoded; their layout is spelled out in operator<<,
 * which walks them from offset 0 to 79 with a BlockPrint. A field's text leaves its bracket open
 * and the next text closes it, so moving or dropping one piece breaks the brackets around it.
 */
#include "dezedu/SystemInfo.h"

#include <algorithm>

#include "dezedu/MessagePrint.h"

namespace {

const char* blockTypeName(std::uint32_t type) {
    static const ValueName names[] = {{1, "INFO SUMMARY"}, {2, "HARDWARE"},   {3, "SOFTWARE"},
                                      {4, "OSD"},          {5, "SUB SYSTEM"}, {6, "IDENTITY"}};
    return nameOf(names, type);
}

const char* subSystemName(std::uint32_t id) {
    static const ValueName names[] = {{0, "UPGRADE"}, {1, "FPGA"}, {2, "AVR"}, {3, "CYPRESS"}};
    return nameOf(names, id);
}

const char* productName(std::uint32_t id) {
    static const ValueName names[] = {
        {1, "ORVANE"}, {2, "LUSTEN "}, {3, "HARVEL32"}, {4, "HARVEL64"}, {5, "JENTRO"},
        {6, "MARLIC"}, {7, "PEBRIX"},  {8, "TOPRAL"},   {9, "WINDEL"},   {10, "CIP"},
        {11, "ERM"},   {12, "RIP"},    {13, "DOV"},     {14, "RCM"},     {15, "KEL"}};
    return nameOf(names, id);
}

// Writes the block's bytes as the print shows them; numbers come out in the
// stream's current base unless a field sets one.
class BlockPrint {
public:
    BlockPrint(std::ostream& os, const SystemInfo::Block& block) : os(os), block(block) {}

    // Widened to unsigned, so that << prints a number and not a character. The array is read
    // without a range check, so i must lie in 0 to 79.
    unsigned at(int i) const { return block[static_cast<std::size_t>(i)]; }
    // High byte first: 31 and 144 give 31 * 256 + 144 = 8080.
    unsigned word(int i) const { return at(i) << 8 | at(i + 1); }

    // Four numbers joined by ".".
    void version(int first) {
        os << at(first) << "." << at(first + 1) << "." << at(first + 2) << "." << at(first + 3);
    }
    // Bytes one after the other, no separators.
    void run(int first, int count) {
        // There is no padding either: 192, 168, 1, 5 comes out as 19216815, and in hex the byte 10
        // is a single "a".
        for (int i = first; i < first + count; ++i) os << at(i);
    }
    void subBlockHead(int first) {
        os << "]BlockSize[" << at(first) << "]Type[" << blockTypeName(at(first + 1));
    }
    // Covers 8 bytes: size, type, id, position and four of revision. That is why the three calls
    // in operator<< start at 22, 30 and 38.
    void subSystem(int first) {
        subBlockHead(first);
        os << "]ID[" << subSystemName(at(first + 2)) << "]Position[" << at(first + 3) << "]Rev[";
        version(first + 4);
    }

    // Both members are references, so a BlockPrint must not outlive the stream and the message it
    // was made for.
    std::ostream& os;
    const SystemInfo::Block& block;
};

}  // namespace

SystemInfo::SystemInfo(const UID& destination, const UnicodeString& systemName,
                       const std::uint8_t* bytes)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), systemName(systemName) {
    setBlock(bytes);
}

template <class Self, class Wire>
void SystemInfo::fields(Self& self, Wire&& wire) {
    wire.name(self.systemName).raw(self.block);
}

SystemInfo::SystemInfo(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void SystemInfo::setBlock(const std::uint8_t* bytes) {
    // Null keeps the present contents: the zeros when called from the constructor, but the former
    // block when called later. Otherwise BLOCK_SIZE bytes must be readable.
    if (bytes != nullptr) std::copy(bytes, bytes + BLOCK_SIZE, block.begin());
}

void SystemInfo::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

std::ostream& operator<<(std::ostream& os, const SystemInfo& message) {
    MessagePrint print(os, " SystemInfo   : ", message);
    if (print.info()) {
        BlockPrint b(os, message.getBlock());
        // Flash and RAM sizes are products of two bytes: 16 in byte 6 and 4 in byte 10 print as
        // 64kb. The numbers before the UID follow whatever base the caller left in the stream.
        os << " Info: Name[" << message.getSystemName() << "] Info<<Hardware"
           << "BlockSize[" << b.at(0) << "]Type[" << blockTypeName(b.at(1)) << "]ProductID["
           << productName(b.at(2)) << "]Options[" << b.at(3) << "]UserSide[" << b.at(4)
           << "]ComputerSide[" << b.at(5) << "]FlashSize[" << b.at(6) * b.at(10) << "kb]RamSize["
           << b.at(7) * b.at(11) << "kb]BoardRev[" << b.at(8) << "] NumberBlocks[" << b.at(9);
        b.subBlockHead(12);
        os << "]AppRev[";
        b.version(14);
        os << "]BootRev[";
        b.version(18);
        b.subSystem(22);
        b.subSystem(30);
        b.subSystem(38);
        b.subBlockHead(46);
        os << "]UID[" << std::hex;
        b.run(48, 8);
        // std::hex from the UID is still on, so the bytes at 56 and 57 print in hex too: 16 comes
        // out as 10.
        os << "]Identity Schema Code[" << b.at(56) << "]Number IP Ports[" << b.at(57)
           << "]MAC Addr[" << std::hex;
        b.run(58, 6);
        os << "]IP ConfigAddress[" << std::dec;
        b.run(64, 4);
        os << "]IP ConfigAddress[" << std::dec;
        b.run(68, 4);
        os << "]Netmask[" << std::dec;
        b.run(72, 4);
        os << "]IP Port1[" << b.word(76) << "]IP Port2[" << b.word(78) << "]>>";
    }
    print.endLine();
    return os;
}
