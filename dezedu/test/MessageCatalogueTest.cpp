#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "MessageTestSupport.h"
#include "dezedu/DevicePing.h"
#include "dezedu/MessageCatalogue.h"
#include "dezedu/UidPacket.h"

namespace dezedutest {
namespace {

std::set<std::uint32_t> codesWhere(bool (*test)(const MessageKind&)) {
    std::set<std::uint32_t> out;
    for (std::uint32_t code = 0; code < 0x100; ++code) {
        if (test(MessageCatalogue::kind(code))) out.insert(code);
    }
    return out;
}

// A byte image of the least whole message of the kind: zeros, with its type
// code and a length byte that agrees with the size.
Bytes leastImage(const ReceivedKind& kind) {
    Bytes bytes(static_cast<std::size_t>(kind.layoutSize), 0);
    bytes[2] = static_cast<std::uint8_t>(kind.layoutSize - 3);
    bytes[3] = static_cast<std::uint8_t>(kind.type);
    return bytes;
}

TEST(MessageCatalogueTest, EachCodeIsFoundAtItsOwnPlaceAndCodesBeyondAByteAreOutside) {
    for (std::uint32_t code = 0; code < 0x100; ++code) {
        EXPECT_EQ(code, MessageCatalogue::kind(code).code) << std::hex << code;
    }
    std::uint32_t previous = 0;
    int rows = 0;
    for (const MessageKind* kind = MessageCatalogue::begin(); kind != MessageCatalogue::end();
         ++kind, ++rows) {
        EXPECT_TRUE(kind->known()) << std::hex << int(kind->code);
        EXPECT_LT(previous, kind->code);
        const MessageKind& found = MessageCatalogue::kind(kind->code);
        EXPECT_EQ(kind->name, found.name);
        EXPECT_EQ(kind->handling, found.handling);
        EXPECT_EQ(kind->print, found.print);
        previous = kind->code;
    }
    EXPECT_EQ(118, rows);
    for (std::uint32_t code : {0x100u, 0x146u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(MessageCatalogue::kind(code).known()) << std::hex << code;
        EXPECT_FALSE(MessageCatalogue::kind(code).addressed) << std::hex << code;
    }
}

TEST(MessageCatalogueTest, BuiltCodesCommissioningCodesAndNetListsAreTheMessageSets) {
    const std::set<std::uint32_t> built = {
        0x04, 0x05, 0x06, 0x45, 0x46, 0x48, 0x49, 0x4c, 0x4d, 0x50, 0x52, 0x53, 0x54, 0x55, 0x56,
        0x57, 0x58, 0x5a, 0x5b, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a,
        0x6b, 0x6c, 0x70, 0x71, 0x80, 0x81, 0x82, 0x88, 0x89, 0x8a, 0x8b, 0x8c, 0x8d, 0x90, 0x91,
        0x92, 0x93, 0x95, 0xa4, 0xa5, 0xa6, 0xa8, 0xa9, 0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6};
    EXPECT_EQ(59u, built.size());
    EXPECT_EQ(built,
              codesWhere([](const MessageKind& k) { return k.handling == Handling::BUILT; }));
    EXPECT_EQ(built, codesWhere([](const MessageKind& k) { return k.build != nullptr; }));
    EXPECT_EQ(54u, codesWhere([](const MessageKind& k) {
                       return k.handling == Handling::NOT_IMPLEMENTED;
                   }).size());

    const std::set<std::uint32_t> commissioning = {0x43, 0x46, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
                                                   0x56, 0x57, 0x58, 0x59, 0x5a, 0x5b, 0x60, 0x67,
                                                   0x69, 0x6b, 0x6c, 0x80, 0x8b, 0x8c, 0xa8};
    EXPECT_EQ(commissioning, codesWhere([](const MessageKind& k) { return k.commissioning; }));

    const std::set<std::uint32_t> netLists = {0x4c, 0x67, 0x69, 0x6b};
    EXPECT_EQ(netLists,
              codesWhere([](const MessageKind& k) { return k.size.form == SizeRule::NET; }));
    const SizeRule net = MessageCatalogue::kind(0x4c).size;
    EXPECT_EQ(20, net.leastFrame());
    EXPECT_EQ(16384, net.mostFrame());
    EXPECT_FALSE(net.checksLengthByte());
    const SizeRule ordinary = MessageCatalogue::kind(0x47).size;
    EXPECT_EQ(4, ordinary.leastFrame());
    EXPECT_EQ(255, ordinary.mostFrame());
    EXPECT_TRUE(ordinary.checksLengthByte());
}

TEST(MessageCatalogueTest, VariableLengthMessagesHaveAMinimumAndCodesWithoutAClassTheirHeader) {
    const std::set<std::uint32_t> variable = {0x06, 0x18, 0x1e, 0x43, 0x66, 0xa6};
    EXPECT_EQ(variable, codesWhere([](const MessageKind& k) {
                  return k.size.form == SizeRule::MINIMUM && k.hasClass();
              }));
    EXPECT_EQ(50, MessageCatalogue::kind(0x67).size.size);
    EXPECT_EQ(SizeRule::MINIMUM, MessageCatalogue::kind(0x51).size.form);
    EXPECT_EQ(20, MessageCatalogue::kind(0x51).size.size);
    EXPECT_EQ(4, MessageCatalogue::kind(0x01).size.size);
}

// Each class's own TYPE, size and header form agree with its row: the least
// whole image builds an object of that code and size, printed by its row.
TEST(MessageCatalogueTest, EachClassBuiltFromItsLeastImageAgreesWithItsRow) {
    ASSERT_EQ(80u, receivedKinds().size());
    std::set<std::string> names;
    for (const ReceivedKind& kind : receivedKinds()) {
        const MessageKind& row = MessageCatalogue::kind(kind.type);
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        const Bytes image = leastImage(kind);
        const auto packet = kind.build(WireBytes(image.data(), kind.layoutSize));
        EXPECT_EQ(kind.type, packet->getType()) << kind.name;
        EXPECT_TRUE(packet->isWhole()) << kind.name;
        EXPECT_EQ(kind.layoutSize, packet->getStreamSize()) << kind.name;
        EXPECT_EQ(row.addressed, dynamic_cast<const UidPacket*>(packet.get()) != nullptr)
            << kind.name;

        // The label of the print is the class's name, at most shortened.
        std::ostringstream os;
        EXPECT_TRUE(row.print(os, *packet)) << kind.name;
        const std::string label = os.str().substr(1, os.str().find_first_of(" :", 1) - 1);
        EXPECT_EQ(0u, std::string(kind.name).rfind(label, 0)) << kind.name << " " << label;

        // A packet of another class is not printed as this one.
        const DevicePingKel other(1);
        std::ostringstream none;
        if (kind.type != DevicePing::TYPE) {
            EXPECT_FALSE(row.print(none, other)) << kind.name;
            EXPECT_EQ("", none.str()) << kind.name;
        }
    }
}

TEST(MessageCatalogueTest, NetListsAreWholeBeyondAnOrdinaryFrame) {
    for (std::uint32_t code : {0x4cu, 0x67u, 0x69u, 0x6bu}) {
        const MessageKind& kind = MessageCatalogue::kind(code);
        // Distinct entries, so that no two rights name the same server.
        Bytes bytes(300);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
        bytes[3] = static_cast<std::uint8_t>(code);
        const auto packet = kind.build(WireBytes(bytes.data(), 300));
        EXPECT_TRUE(packet->isWhole()) << kind.name;
        EXPECT_GT(packet->getStreamSize(), Packet::MAX_SIZE) << kind.name;
    }
}

}  // namespace
}  // namespace dezedutest
