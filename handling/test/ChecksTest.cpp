/*
 * Feeds byte streams and port numbers to the packet factory and judges the outcome by its log
 * output and by the queue of sent packets. The ACCEPTED text is the common yardstick: it must
 * appear for a packet that passes the size and port checks and be absent for one that fails them.
 * The cases follow a packet through those checks, then through the lookup of its code and the
 * check that it can hold its UIDs.
 */
#include <algorithm>

#include "FactoryFixture.h"
#include "handling/PFKel.h"

namespace keltest {
namespace {

using testing::HasSubstr;
using testing::Not;

const char* const ACCEPTED = " PFKel:: Rx packet 0x[";

class Checks : public FactoryTest {};

TEST_F(Checks, SizesOutsideTheirCodesBoundsAreRefused) {
    const UID msa = uid(UID::MSA, 1);
    const UID dovAway = uid(UID::DOV, 9);
    // Builds at least 20 bytes so that the header can be written, then cuts or keeps them at the
    // wanted size. For 19, a 20 byte message loses its last byte.
    const auto net = [&](int size) {
        Bytes bytes = addressed(0x4C, std::max(size, 20), dovAway, msa);
        bytes.resize(static_cast<std::size_t>(size));
        bytes[2] = 0x05;  // a Net list's length byte is not its size
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string refusal;  // empty when accepted
    };
    // The sizes stand on both sides of each bound: 3 and 4, 255 and 256 for plain packets, 19 and
    // 20, 16384 and 16385 for the Net list.
    const Case cases[] = {
        {"3 bytes", Bytes{0x60, 0x60, 0x00},
         " PFKel::createPacket Err: size 3 passed is out of bounds"},
        {"256 bytes", plain(0x01, 256),
         " PFKel::createPacket Err: size 256 passed is out of bounds"},
        {"255 bytes", plain(0x01, 255), ""},
        {"4 bytes", plain(0x01, 4), ""},
        {"20 bytes, length byte 17", addressed(0x47, 20, self, dovA), ""},
        {"Net list of 300 bytes", net(300), ""},
        {"Net list of 16384 bytes", net(16384), ""},
        {"Net list of 20 bytes", net(20), ""},
        {"Net list of 19 bytes", net(19),
         " PFKel::createNetPacket Err: size 19 passed is out of bounds"},
        {"Net list of 16385 bytes", net(16385),
         " PFKel::createNetPacket Err: size 16385 passed is out of bounds"},
    };
    for (const Case& c : cases) {
        const std::string out = receive(c.bytes, 1);
        if (c.refusal.empty()) {
            EXPECT_THAT(out, HasSubstr(ACCEPTED)) << c.what;
        } else {
            EXPECT_THAT(out, HasSubstr(c.refusal)) << c.what;
            EXPECT_THAT(out, Not(HasSubstr(ACCEPTED))) << c.what;
        }
    }
    EXPECT_TRUE(queue_.sent.empty());
}

TEST_F(Checks, ALengthByteThatDisagreesIsRefusedWithADumpOfTheBytes) {
    Bytes bytes = addressed(0x47, 20, self, dovA);
    // 16 + 3 is 19, one less than the 20 bytes passed, so the log shows 0x10 against 0x14.
    bytes[2] = 16;
    std::string dump = " Bytes passed are (0x) ";
    // The byte is widened to unsigned to print as a number, not a character. There is no zero
    // padding, and every byte, the last included, is followed by a space.
    for (std::uint8_t byte : bytes) dump += text(std::hex, std::uppercase, unsigned{byte}, " ");
    const std::string out = receive(bytes, 1);
    EXPECT_THAT(out,
                HasSubstr(" PFKel::Err : cmdSize 0x10 + 3 != size 0x14 passed \n" + dump + "\n"));
    EXPECT_THAT(out, Not(HasSubstr(ACCEPTED)));
}

TEST_F(Checks, OnlyThePortsOfTheUnitAreAccepted) {
    const Bytes ping = plain(0x70, 4);
    // 1, 4, 129 and 132 are the ends of the two accepted port ranges; the refused 0, 5, 128 and
    // 133 lie one step outside them.
    for (int port : {1, 4, 129, 132, 120, 121}) {
        EXPECT_THAT(receive(ping, port),
                    HasSubstr(text(ACCEPTED, "70] from Port 0x", std::hex, std::uppercase, port)))
            << port;
    }
    for (int port : {0, 5, 128, 133, 122, -1}) {
        const std::string out = receive(ping, port);
        EXPECT_THAT(out, HasSubstr(text(" PFKel::Err : Invalid PortNum ", port))) << port;
        EXPECT_THAT(out, Not(HasSubstr(ACCEPTED))) << port;
    }
}

TEST_F(Checks, CodesThatDoNotExistOrAreNotBuiltAreLoggedAndAnsweredBySilence) {
    for (std::uint32_t code : {0x00u, 0xC7u, 0x24u, 0xFFu}) {
        EXPECT_THAT(receive(plain(code, 4), 1),
                    HasSubstr(text(" PacketFactoryKel Error : Packet type 0x[", std::hex,
                                   std::uppercase, code, "] Does not exist")))
            << code;
    }
    // These codes are known but have no packet built for them, so the log line differs from that
    // of an unknown code.
    EXPECT_THAT(receive(addressed(0x47, 20, self, dovA), 1),
                HasSubstr(" PacketFactoryKel Error : Packet type 0x[47] Not Implemented yet"));
    EXPECT_THAT(receive(plain(0x10, 4), 1),
                HasSubstr(" PacketFactoryKel Error : Packet type 0x[10] Not Implemented yet"));
    EXPECT_TRUE(queue_.sent.empty());
}

TEST_F(Checks, MissingBytesAreRefused) {
    testing::internal::CaptureStdout();
    PFKel::instance().createPacket(4, 1, nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr(" PFKel::createPacket Err : stream * is NULL "));
}

TEST_F(Checks, AnAddressedMessageTooShortForItsUidsIsDroppedBeforeItIsRouted) {
    const Bytes whole = addressed(0x47, 20, cipA, dovA);
    // An exact copy on the heap, so a read past its end is caught.
    Bytes bytes(whole.begin(), whole.begin() + 12);
    // 9 + 3 equals the 12 bytes passed, so the length check is met and the refusal must come from
    // the header check.
    bytes[2] = 9;
    const std::string out = receive(bytes, 1);
    EXPECT_THAT(out, HasSubstr(" PFKel::createPacket Err : packet 0x[47] of 12 bytes is shorter "
                               "than its 20 byte header"));
    // The destination is cipA, not this unit, so a packet that got past the check would be up for
    // forwarding.
    EXPECT_THAT(out, Not(HasSubstr("Forwarding")));
    EXPECT_TRUE(queue_.sent.empty());
}

}  // namespace
}  // namespace keltest
