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

// A byte image of the longest ordinary message of the kind: every byte after
// the header 1 (so that each count and flag says one), its length byte agreeing.
Bytes fullImage(const ReceivedKind& kind) {
    Bytes bytes(Packet::MAX_SIZE, 1);
    bytes[2] = static_cast<std::uint8_t>(Packet::MAX_SIZE - 3);
    bytes[3] = static_cast<std::uint8_t>(kind.type);
    return bytes;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int headerSize(const MessageKind& kind) {
    return kind.addressed ? UidPacket::HEADER_SIZE : Packet::HEADER_SIZE;
}

TEST(MessageCatalogueTest, EachCodeIsFoundAtItsOwnPlaceAndCodesBeyondAByteAreOutside) {
    for (std::uint32_t code = 0; code < 0x100; ++code) {
        EXPECT_EQ(code, MessageCatalogue::kind(code).code) << std::hex << code;
    }
    std::set<std::uint32_t> rows;
    for (const MessageKind* kind = MessageCatalogue::begin(); kind != MessageCatalogue::end();
         ++kind) {
        EXPECT_TRUE(kind->known()) << std::hex << int(kind->code);
        EXPECT_TRUE(rows.empty() || *rows.rbegin() < kind->code) << std::hex << int(kind->code);
        rows.insert(kind->code);
        const MessageKind& found = MessageCatalogue::kind(kind->code);
        EXPECT_EQ(kind->name, found.name);
        EXPECT_EQ(kind->handling, found.handling);
        EXPECT_EQ(kind->build, found.build);
        EXPECT_EQ(kind->print, found.print);
    }
    // The rows are the known codes: no code is known that has no row.
    EXPECT_EQ(rows, codesWhere([](const MessageKind& k) { return k.known(); }));
    for (std::uint32_t code : {0x100u, 0x146u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(MessageCatalogue::kind(code).known()) << std::hex << code;
        EXPECT_FALSE(MessageCatalogue::kind(code).addressed) << std::hex << code;
    }
}

// What a row carries follows from how the unit handles its code: a code is
// built exactly when it has a builder, and only a message with a class has
// one; a code that does not exist has no class and is never let through
// while commissioning; a code without a class is its header alone; the Net
// lists, built and addressed, are the classes named so.
TEST(MessageCatalogueTest, WhatARowCarriesFollowsFromHowItsCodeIsHandled) {
    int netLists = 0;
    for (const MessageKind* kind = MessageCatalogue::begin(); kind != MessageCatalogue::end();
         ++kind) {
        SCOPED_TRACE(testing::Message() << std::hex << int(kind->code));
        EXPECT_EQ(kind->handling == Handling::BUILT, kind->build != nullptr);
        EXPECT_EQ(kind->hasClass(), kind->print != nullptr);
        if (kind->handling == Handling::BUILT) {
            EXPECT_TRUE(kind->hasClass());
        }
        if (kind->handling == Handling::DOES_NOT_EXIST) {
            EXPECT_FALSE(kind->hasClass());
            EXPECT_FALSE(kind->commissioning);
        }
        EXPECT_LE(headerSize(*kind), kind->size.size);
        if (!kind->hasClass()) {
            EXPECT_EQ(SizeRule::MINIMUM, kind->size.form);
            EXPECT_EQ(headerSize(*kind), kind->size.size);
            continue;
        }
        const bool net = kind->size.form == SizeRule::NET;
        EXPECT_EQ(endsWith(kind->name, "Net"), net) << kind->name;
        if (net) {
            ++netLists;
            EXPECT_EQ(Handling::BUILT, kind->handling) << kind->name;
            EXPECT_TRUE(kind->addressed) << kind->name;
        }
    }
    EXPECT_LT(0, netLists);
}

TEST(MessageCatalogueTest, ANetListIsMeasuredByItsFrameAndAnOrdinaryMessageByItsLengthByte) {
    const SizeRule net{SizeRule::NET, 50};
    EXPECT_EQ(20, net.leastFrame());
    EXPECT_EQ(16384, net.mostFrame());
    EXPECT_FALSE(net.checksLengthByte());
    for (const SizeRule ordinary :
         {SizeRule{SizeRule::FIXED, 21}, SizeRule{SizeRule::MINIMUM, 7}}) {
        EXPECT_EQ(4, ordinary.leastFrame());
        EXPECT_EQ(255, ordinary.mostFrame());
        EXPECT_TRUE(ordinary.checksLengthByte());
    }
}

// A class of variable length takes more than its least from a full frame, one
// of fixed length its size alone: so its row lets through every message the
// class can read and refuses none of them.
TEST(MessageCatalogueTest, EachClassOfVariableLengthHasAMinimumAndEachOtherItsSize) {
    for (const ReceivedKind& kind : receivedKinds()) {
        const SizeRule rule = MessageCatalogue::kind(kind.type).size;
        if (rule.form == SizeRule::NET) continue;
        const Bytes image = fullImage(kind);
        const auto packet = kind.build(WireBytes(image.data(), Packet::MAX_SIZE));
        EXPECT_TRUE(packet->isWhole()) << kind.name;
        if (rule.form == SizeRule::MINIMUM) {
            EXPECT_LT(rule.size, packet->getStreamSize()) << kind.name;
        } else {
            EXPECT_EQ(rule.size, packet->getStreamSize()) << kind.name;
        }
    }
}

// Each class's own TYPE, size and header form agree with its row: the least
// whole image builds an object of that code and size, printed by its row.
TEST(MessageCatalogueTest, EachClassBuiltFromItsLeastImageAgreesWithItsRow) {
    ASSERT_EQ(codesWhere([](const MessageKind& k) { return k.hasClass(); }).size(),
              receivedKinds().size());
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
    for (const MessageKind* kind = MessageCatalogue::begin(); kind != MessageCatalogue::end();
         ++kind) {
        if (kind->size.form != SizeRule::NET) continue;
        // Distinct entries, so that no two rights name the same server.
        Bytes bytes(300);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
        bytes[3] = kind->code;
        const auto packet = kind->build(WireBytes(bytes.data(), 300));
        EXPECT_TRUE(packet->isWhole()) << kind->name;
        EXPECT_GT(packet->getStreamSize(), Packet::MAX_SIZE) << kind->name;
    }
}

}  // namespace
}  // namespace dezedutest
