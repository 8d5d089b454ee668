/*
 * Tests keyboard, mouse and tone messages in both directions: fields to wire bytes, and wire bytes
 * back to fields, text and process results. Many of these classes are wrapped in Concrete so they
 * can be instantiated, while the Kel classes are used directly. Expected bytes are spelled out by
 * hand, so a change in layout shows up even if reading and writing change together. Messages that
 * carry a source UID need the scoped identity to exist before they are built.
 */
#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "dezedu/Peripheral.h"
#include "dezedu/Ps2Status.h"
#include "dezedu/Ps2Stream.h"

namespace dezedutest {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(PeripheralTest, StreamsAndToneSequencesCarryTheirCountedBytes) {
    const std::uint8_t mouse[] = {0xA1, 0xA2};
    const std::uint8_t other[] = {0x0B, 0x0C, 0x0D};
    // Two mouse bytes and three others are stored back to back, and only the mouse count is
    // written, here 2. The reader finds the end of the others from the length byte: 7 + 3 = 10
    // bytes in total.
    const Concrete<Ps2CommandStream> command(2, 3, mouse, other);
    const Bytes wire = wireOf(command);
    EXPECT_EQ((Bytes{0x70, 0x70, 7, 0x1e, 2, 0xA1, 0xA2, 0x0B, 0x0C, 0x0D}), wire);
    const Concrete<Ps2CommandStream> back(view(wire));
    EXPECT_EQ(2, back.getMouseCount());
    EXPECT_EQ(command.getData(), back.getData());

    // Length 6 means nine bytes: four of header, the duration 9 and four tones of one byte each.
    // The tones have no count of their own, so the zero among them must not end the list.
    const Bytes tones = {0x70, 0x70, 6, 0x43, 9, 8, 12, 0, 3};
    const ToneSequenceRequestKel sequence(view(tones));
    EXPECT_EQ((std::vector<std::uint32_t>{8, 12, 0, 3}), sequence.getTones());
    EXPECT_EQ(tones, wireOf(sequence));

    // A length byte that claims more than arrived reads what is there.
    const Concrete<Ps2DataStream> cut(view(Bytes{0x70, 0x70, 60, 0x18, 1, 0x55}));
    EXPECT_EQ(1u, cut.getData().size());
    // Four header bytes and the duration leave room for 250 tones in the 255 bytes expected, so
    // the last 50 of these 300 are dropped.
    const std::vector<std::uint32_t> many(300, 1);
    EXPECT_EQ(255, ToneSequenceRequestKel(1, many).getStreamSize());
}

TEST(PeripheralTest, FieldConstructorsWriteTheirHeaderClassAndPayload) {
    sim::ScopedIdentity identity(uidOf(kKelUid));
    const std::uint8_t status[] = {1, 17, 5, 0x2A, 13, 3, 9, 2, 100};
    // A braced list can be passed as an argument but cannot be an operand of operator+, so the
    // table below needs a callable form of the same join.
    const auto plus = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each wire form is built while the table is initialised. The response given three bytes still
    // has its full 13 and length 10, with zeros for the six that were not given.
    // PeripheralStatusRequest carries two UIDs behind 0x70 0x70, so uidHeader, which writes 0x60,
    // cannot describe it.
    const struct {
        const char* message;
        Bytes wire;
        Bytes expected;
    } forms[] = {
        {"Ps2StatusRequest", wireOf(Concrete<Ps2StatusRequest>()), {0x70, 0x70, 1, 0x10}},
        {"KeyboardLedControl", wireOf(Concrete<KeyboardLedControl>(5)), {0x70, 0x70, 2, 0x22, 5}},
        {"KeyboardModeControl",
         wireOf(Concrete<KeyboardModeControl>(16, 13)),
         {0x70, 0x70, 3, 0x21, 16, 13}},
        {"Ps2StatusResponse", wireOf(Concrete<Ps2StatusResponse>(9, status)),
         plus({0x70, 0x70, 10, 0x11}, Bytes(status, status + 9))},
        {"Ps2StatusResponse, three bytes given",
         wireOf(Concrete<Ps2StatusResponse>(3, status)),
         {0x70, 0x70, 10, 0x11, 1, 17, 5, 0, 0, 0, 0, 0, 0}},
        {"PeripheralStatusRequest", wireOf(PeripheralStatusRequestKel(uidOf(kCipUid))),
         plus(plus({0x70, 0x70, 17, 0xa8}, kCipUid), kKelUid)},
        {"Ps2PeripheralStatus", wireOf(Ps2PeripheralStatusKel(uidOf(kDovUid), 9, status)),
         plus(uidHeader(0xa9, 29, kDovUid, kKelUid), Bytes(status, status + 9))},
    };
    for (const auto& form : forms) EXPECT_EQ(form.expected, form.wire) << form.message;
}

TEST(PeripheralTest, YesNoBytesReadAsOneOrZero) {
    EXPECT_EQ(1u, Concrete<ServerPowerStatus>(view(Bytes{0x70, 0x70, 2, 0x14, 7})).getPower());
    EXPECT_EQ(1u, Concrete<MouseScaleControl>(view(Bytes{0x70, 0x70, 2, 0x2b, 7})).getScale());
    const Concrete<MouseModeControl> mode(view(Bytes{0x70, 0x70, 3, 0x28, 7, 7}));
    // Both bytes arrive as 7, but the type is a code and keeps its value while the enabled flag
    // becomes 1.
    EXPECT_EQ(7u, mode.getMouseType());
    EXPECT_EQ(1u, mode.getEnabled());
    Bytes status = {0x60, 0x60, 26, 0xa9};
    // Growing to 20 bytes fills both UIDs with zeros, so the nine status bytes start right behind
    // the header. Length 26 stands for 29 bytes.
    status.resize(20);
    status.insert(status.end(), {17, 7, 0x2A, 9, 0, 2, 1, 3, 200});
    const Ps2PeripheralStatusKel peripheral(view(status));
    // Of the nine bytes, 9 at index 3 and 2 at index 5 become 1 because they are flags. The 7, 3
    // and 200 are values and pass unchanged.
    EXPECT_EQ((Ps2PeripheralStatus::Status{17, 7, 0x2A, 1, 0, 1, 1, 3, 200}),
              peripheral.getStatus());
}

TEST(PeripheralTest, PrintsNameBitsAndCodesAndOnlyToneSequencesEndTheLine) {
    ScopedPrintMask mask(8);
    EXPECT_EQ(" Ps2FlushBuffers :  Info: Buffer[MOUSEKEYBOARD] Purpose[SET]",
              printOf(Concrete<Ps2FlushBuffers>(0x43)));
    EXPECT_EQ(" KeyboardTypematicRate :  Info: Rate[0x2B]",
              printOf(Concrete<KeyboardTypematicRate>(0x2B)));
    EXPECT_EQ(" ToneSequenceRequest :  Info: Duration[3Tones [Stop][48Mhz]\n",
              printOf(ToneSequenceRequestKel(3, {8, 12, 0})));
    // MseBytes counts only the mouse part, one of the two bytes shown. Data prints in hexadecimal
    // without leading zeros, so 0x0A appears as a bare A.
    const std::uint8_t data[] = {0x0A, 0xFF};
    EXPECT_EQ(" Ps2DataStream    :  Info: MseBytes[1] Data(0x)[ A FF ]",
              printOf(Concrete<Ps2DataStream>(1, 1, data, data + 1)));
    // The bytes print in order, five for the keyboard and four for the mouse. One byte can give
    // several names, as 5 does with SCR and CAP, and the final rate of 100 reads 64 in
    // hexadecimal.
    const std::uint8_t status[] = {1, 17, 5, 0x2A, 13, 3, 9, 2, 100};
    EXPECT_EQ(
        " Ps2StatusResponse  : Info:  Kbd <<Type[101_104]Mode[USB]LedsOn[SCRCAP]Rate[0x2A]"
        "Country[GB]>> Mse <<Type[3BTNINTELLI]StatusOn[MSESCA]Resolution[2]Rate[64]>>",
        printOf(Concrete<Ps2StatusResponse>(9, status)));
    EXPECT_EQ(" MouseModeControl :  Info: Type[USB]Mouse[NOT ENABLED]",
              printOf(Concrete<MouseModeControl>(8, 0)));
    EXPECT_EQ(" KeyboardReleaseAllKeys :  Info: None", printOf(Concrete<KeyboardReleaseAllKeys>()));
}

TEST(PeripheralTest, PeripheralRequestsWriteTheirLineWhateverTheSwitches) {
    sim::ScopedIdentity identity(uidOf(kKelUid));
    CaptureStdout();
    EXPECT_EQ(1, PeripheralStatusRequestKel(uidOf(kCipUid)).process());
    // A count of zero goes with a null pointer here, so the constructor must not read the status
    // bytes in that case.
    EXPECT_EQ(1, Ps2PeripheralStatusKel(uidOf(kDovUid), 0, nullptr).process());
    EXPECT_EQ(
        " processing the PeripheralStatusRequestKel packet \r\n       (only done in the cip)\n"
        " processing the Ps2PeripheralStatusKel packet (only done in dov) /n\n",
        GetCapturedStdout());
}

}  // namespace
}  // namespace dezedutest
