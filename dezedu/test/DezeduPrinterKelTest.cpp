/*
 * Compares what the shared printer writes to standard output with the text expected for a packet.
 * printed() captures the output of one print call, and withType() supplies objects whose type code
 * need not agree with their class. For received kinds the expected text comes from the kind's own
 * print function; for codes without a class, and for null, the line is spelled out in the tests.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "MessageTestSupport.h"
#include "dezedu/DevicePing.h"
#include "dezedu/DezeduPrinterKel.h"

namespace dezedutest {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The codes of the message set without a class, as the printer names them.
const std::set<std::uint32_t> kNotDoneYet = {0x01, 0x02, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x12, 0x13,
                                             0x16, 0x17, 0x30, 0x31, 0x32, 0x33, 0x38, 0x39, 0x3a,
                                             0x40, 0x41, 0x47, 0x4a, 0x4b, 0x51, 0x59, 0x72, 0x73,
                                             0x74, 0x84, 0x85, 0x86, 0x87, 0xc4};
const std::set<std::uint32_t> kDoesNotExist = {0x24, 0x25, 0x75, 0xaa, 0xab};

// The capture opens just before the print and closes right after it, so the result holds this
// call's output alone. googletest allows one capture of stdout at a time, so the calls can't be
// nested.
std::string printed(const Packet* packet) {
    CaptureStdout();
    DezeduPrinterKel::instance().print(packet);
    return GetCapturedStdout();
}

// A message object whose type code is `type`, whatever its class.
std::unique_ptr<Packet> withType(std::uint32_t type) {
    // The length byte counts what follows the first three bytes: 4 - 3 = 1.
    const Bytes bytes = {0x70, 0x70, 1, static_cast<std::uint8_t>(type)};
    return std::make_unique<DevicePingKel>(WireBytes(bytes.data(), 4));
}

TEST(DezeduPrinterKelTest, EveryClassOfTheCatalogueIsPrintedWithItsOwnPrint) {
    // Cut to each kind's layoutSize below, so 300 has to stay at least as large as the largest of
    // them.
    const Bytes zeros(300, 0);
    for (const ReceivedKind& kind : receivedKinds()) {
        Bytes bytes(zeros.begin(), zeros.begin() + kind.layoutSize);
        bytes[3] = static_cast<std::uint8_t>(kind.type);
        const auto packet = kind.build(WireBytes(bytes.data(), kind.layoutSize));
        std::ostringstream expected;
        kind.print(expected, *packet);
        EXPECT_EQ(expected.str(), printed(packet.get())) << kind.name;
    }
}

TEST(DezeduPrinterKelTest, EachCodeOfTheMessageSetWithoutAClassIsNotDoneYetOrDoesNotExist) {
    // Both string literals decay to const char*, which gives the two pairs the one type that the
    // braced list needs.
    for (const auto& [codes, words] : {std::make_pair(kNotDoneYet, "Not done yet"),
                                       std::make_pair(kDoesNotExist, "Does not exist")}) {
        for (std::uint32_t code : codes) {
            std::ostringstream line;
            // The code is printed without padding: 0x0a reads 0x[A], not 0x[0A].
            line << " DezeduPrinterKel : Packet type 0x[" << std::hex << std::uppercase << code
                 << "] " << words << "\n";
            EXPECT_EQ(line.str(), printed(withType(code).get()));
        }
    }
}

TEST(DezeduPrinterKelTest, CodesWithoutAClassNullAndUnknownEachPrintTheirLine) {
    EXPECT_EQ(" DezeduPrinterKel : Packet type 0x[24] Does not exist\n",
              printed(withType(0x24).get()));
    EXPECT_EQ(" DezeduPrinterKel : Packet type 0x[47] Not done yet\n",
              printed(withType(0x47).get()));
    EXPECT_EQ(" DezeduPrinterKel : Packet type 0x[C4] Not done yet\n",
              printed(withType(0xc4).get()));
    // 0x03 is in neither set above, so the line to expect is the one for a packet that is not
    // printed.
    EXPECT_EQ(" DezeduPrinterKel : print turned off for this packet \n",
              printed(withType(0x03).get()));
    EXPECT_EQ(" DezeduPrinterKel : Nothing to print null pointer\n", printed(nullptr));
    // A code that names another class than the object's is not printed as that class.
    EXPECT_EQ(" DezeduPrinterKel : print turned off for this packet \n",
              printed(withType(0x46).get()));
}

}  // namespace
}  // namespace dezedutest
