/*
 * Checks how the client cuts received bytes into messages. Real messages are written to bytes,
 * then joined, cut or altered and given to the reader, which returns the messages it could read
 * and writes a line for what it dropped. One test goes through the splitting and the reasons for
 * dropping, the other looks at what a returned message holds.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dezedu/Database.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/SystemInfo.h"
#include "dezedu/SystemLogin.h"
#include "sim/client/ReceivedMessages.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace sim::client {
namespace {

// These two must stay above the sample messages: namespace constants of one file are initialized
// in order, and wire uses both while building the samples.
const UID me = testUid(UID::MSA, 1);
const UID unit = testUid(UID::KEL, 2);

Bytes wire(UidPacket&& message) {
    // The addresses are set before the size is asked for and the bytes are written, so that they
    // are part of the result.
    message.setUids(me, unit);
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    return bytes;
}

// The first part is taken by value and extended, so the shared samples stay unchanged from case to
// case.
Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes result = wire(DatabaseResultKel(me, DatabaseResult::USER_CREATED, 1));
const Bytes login =
    wire(SystemLoginResponseKel(me, unicodeText("admin"), SystemLoginResponse::OK_ADMIN));
const Bytes users = wire(DatabaseUserListNetKel(me, {unicodeText("admin"), unicodeText("ann")},
                                                {15, 1}, {unicodeText("pw"), unicodeText("pw")}));

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A system information answer whose length byte agrees with its cut size.
Bytes shortInfo() {
    // Sixty bytes with a length byte of 57 agree, as the byte leaves out the first three. Without
    // the new value the cut would be refused for its length and never reach the check of the
    // layout.
    Bytes bytes = cut(wire(SystemInfoKel(me, unicodeText("kel"), nullptr)), 60);
    bytes[2] = 57;
    return bytes;
}

TEST(ReceivedMessages, WholeMessagesAreReadBackToBackAndAnythingElseDroppedWithALine) {
    // The byte at index 2 counts what follows it, so a message's size is that byte plus 3: setting
    // it to 40 claims 43 bytes, though result has 22. The byte at index 3 is the type. The
    // handmade stubs keep their length right, such as 0x01 for four bytes, so that they fail on
    // the type or the size it allows. A good message before a bad one is still returned. A Net
    // list has no such end: the answer joined to it is swallowed without a line.
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::uint32_t> types;
        const char* line;
    } cases[] = {
        {"nothing", {}, {}, nullptr},
        {"one answer", result, {DatabaseResult::TYPE}, nullptr},
        {"an answer only a unit sends", login, {SystemLoginResponse::TYPE}, nullptr},
        {"two answers",
         join(result, login),
         {DatabaseResult::TYPE, SystemLoginResponse::TYPE},
         nullptr},
        {"a Net list takes the rest", join(users, result), {DatabaseUserListNet::TYPE}, nullptr},
        {"three bytes",
         {0x60, 0x60, 0x00},
         {},
         "dropped 3 bytes from the unit: too short for a message"},
        {"an answer and a stub",
         join(result, {0x60, 0x60}),
         {DatabaseResult::TYPE},
         "dropped 2 bytes from the unit: too short for a message"},
        {"a code outside the set",
         {0x70, 0x70, 0x01, 0xFF},
         {},
         "dropped 4 bytes from the unit: type 0xFF is not a message of the set"},
        {"a length byte past the end",
         withByte(result, 2, 40),
         {},
         "dropped 22 bytes from the unit: its length byte says 43 bytes"},
        {"a length byte of nothing", withByte(result, 2, 0), {}, "its length byte says 3 bytes"},
        {"the answer cut short",
         cut(login, 40),
         {},
         "dropped 40 bytes from the unit: its length byte says 57 bytes"},
        {"an addressed code without its addresses",
         {0x60, 0x60, 0x05, 0x61, 1, 2, 3, 4},
         {},
         "dropped 8 bytes from the unit: a message of type 0x61 of a size it cannot have"},
        {"shorter than its layout",
         shortInfo(),
         {},
         "dropped 60 bytes from the unit: a message of type 0x8C shorter than its layout"},
        {"a code the client does not read",
         {0x70, 0x70, 0x01, 0x18},
         {},
         "dropped 4 bytes from the unit: a message of type 0x18 that the client does not read"},
        {"a Net list shorter than its addresses",
         cut(users, 12),
         {},
         "dropped 12 bytes from the unit: a message of type 0x69 of a size it cannot have"},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        const std::vector<ReceivedMessage> messages =
            readMessages(c.bytes.data(), c.bytes.size(), "the unit", err);
        std::vector<std::uint32_t> types;
        for (const ReceivedMessage& m : messages) types.push_back(m.packet->getType());
        EXPECT_EQ(c.types, types) << c.what;
        // No line expected means that the stream must stay empty: a message read well, or no bytes
        // at all, is not worth a word.
        if (c.line == nullptr) {
            EXPECT_EQ("", err.str()) << c.what;
        } else {
            // Only a part of the line has to match, which is why one case leaves out how many
            // bytes were dropped.
            EXPECT_NE(std::string::npos, err.str().find(c.line)) << c.what << ": " << err.str();
        }
    }
}

TEST(ReceivedMessages, EachMessageKeepsItsBytesAndReadsAsItsClass) {
    std::ostringstream err;
    const Bytes both = join(result, login);
    const std::vector<ReceivedMessage> messages =
        readMessages(both.data(), both.size(), "the unit", err);
    // Stops the test before the indexing below if the two messages were not told apart.
    ASSERT_EQ(2u, messages.size());
    // The kept bytes are exactly those of the one message, with nothing of its neighbour in the
    // buffer.
    EXPECT_EQ(result, messages[0].bytes);
    EXPECT_EQ(login, messages[1].bytes);
    // Asserted because the next check dereferences the pointer.
    ASSERT_NE(nullptr, messages[1].as<SystemLoginResponse>());
    EXPECT_EQ(static_cast<std::uint32_t>(SystemLoginResponse::OK_ADMIN),
              messages[1].as<SystemLoginResponse>()->getResult());
    // Asking for a class that the message is not gives null, so callers can use as to test the
    // kind of an answer.
    EXPECT_EQ(nullptr, messages[0].as<SystemLoginResponse>());
    EXPECT_NE(nullptr, messages[0].as<DatabaseResult>());
}

}  // namespace
}  // namespace sim::client
