/*
 * Checks the return value of process, where 1 means the unit acts on a message and 0 that it does
 * not. Messages are built from raw bytes or fields, and the outcome depends on the sender's UID,
 * the action or the purpose code. Refusals of an echo or a name response are also logged, so those
 * tests add the CRITICAL_ERRORS switch first and capture standard output. Whole code ranges or
 * close neighbours are tried to catch a comparison that is too wide.
 */
#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/Control.h"
#include "dezedu/Database.h"
#include "dezedu/DevicePing.h"
#include "diag/Debug.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace dezedutest {

using sim::unicodeText;
namespace {

using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The 13 bytes are a four-byte header, an eight-byte UID and one port byte, hence length 0x0a.
// Only the first and seventh UID bytes vary, the two that decide whether an echo is taken.
Bytes echoWire(std::uint8_t byte0, std::uint8_t type) {
    return {0x70, 0x70, 0x0a, 0x71, byte0, 2, 3, 0x12, 0x34, 0x56, type, 0, 0x81};
}

TEST(ProcessTest, AnEchoIsTakenOnlyFromACipKelOrDovOfThisSystemsFamily) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    // Type 0x40 is accepted with first byte 1 but refused with 2, so a known type does not make up
    // for the wrong family. Type 0x21 is not a known code: the UID reads it as 0, and its last two
    // bytes are logged as 0x00:0x00.
    const struct {
        std::uint8_t byte0;
        std::uint8_t type;
        int result;
        const char* line;
    } cases[] = {
        {1, 0x10, 1, ""},
        {1, 0x20, 1, ""},
        {1, 0x40, 1, ""},
        {2, 0x40, 0, "DeviceEchoKel::process() Non Tamber Device with UID "},
        {1, 0x30, 0, "DeviceEchoKel::process() Unknown Tamber Device with UID "},
        {1, 0x70, 0, "Unknown Tamber Device"},
        {1, 0x21, 0, "Unknown Tamber Device with UID [0x01:0x02:0x03:123456:0x00:0x00]"},
    };
    for (const auto& c : cases) {
        const Bytes wire = echoWire(c.byte0, c.type);
        DeviceEchoKel echo(WireBytes(wire.data(), static_cast<int>(wire.size())));
        // The port does not come from the wire bytes. It has to be set before process, because the
        // refusal line names it.
        echo.setPort(2);
        CaptureStdout();
        EXPECT_EQ(c.result, echo.process()) << std::hex << int(c.type);
        const std::string log = GetCapturedStdout();
        if (c.result == 1) {
            // An accepted echo must stay silent even though error logging is on.
            EXPECT_EQ("", log);
        } else {
            EXPECT_THAT(log, HasSubstr(c.line));
            EXPECT_THAT(log, HasSubstr(" Connected on port 0x2\n"));
        }
    }
}

TEST(ProcessTest, ResultsTellWhatTheUnitActsOn) {
    const UID msa = uidOf(kMsaUid);
    EXPECT_EQ(1, ConfigureKel(msa, Configure::GET, Configure::NAME).process());
    EXPECT_EQ(1, ConfigureKel(msa, Configure::GET, Configure::UID_PURPOSE).process());
    for (std::uint32_t purpose : {6u, 9u, 10u}) {
        EXPECT_EQ(0, ConfigureKel(msa, Configure::GET, purpose).process());
    }
    // The same two purposes that gave 1 with GET give 0 with SET or RESPONSE, so action and
    // purpose both count.
    EXPECT_EQ(0, ConfigureKel(msa, Configure::SET, Configure::NAME).process());
    EXPECT_EQ(0, ConfigureKel(msa, Configure::RESPONSE, Configure::UID_PURPOSE).process());
    EXPECT_EQ(0, ConfigureSunKel(msa, Configure::SET, 33).process());
    EXPECT_EQ(0, ConfigureActiveTimeKel(msa, Configure::SET, 1).process());

    for (std::uint32_t purpose : {145u, 147u, 149u, 150u}) {
        EXPECT_EQ(1, ControlKel(msa, purpose).process()) << purpose;
    }
    // 146 and 148 lie between accepted codes and 151 just after them, so a test for the range 145
    // to 150 would fail here.
    for (std::uint32_t purpose : {16u, 146u, 148u, 151u, 152u, 200u}) {
        EXPECT_EQ(0, ControlKel(msa, purpose).process()) << purpose;
    }
    // Covers all values of a byte. The comparison yields 1 for the two purposes acted on and 0 for
    // the other 254.
    for (std::uint32_t purpose = 0; purpose < 256; ++purpose) {
        const int expected =
            purpose == Database::CLEAR_SERVERS || purpose == Database::GET_USER_LIST;
        EXPECT_EQ(expected, DatabaseKel(msa, purpose).process()) << purpose;
    }
}

TEST(ProcessTest, ANameResponseIsTakenFromACipKelOrDovOnly) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    const UnicodeString name = unicodeText("cip");
    for (const Bytes& source : {kCipUid, kKelUid, kDovUid}) {
        ConfigureNameKel response(uidOf(kKelUid), Configure::RESPONSE, name);
        // The constructor takes no source, so the sender has to be put in afterwards to stand for
        // a message from another device.
        response.setUids(uidOf(kKelUid), uidOf(source));
        EXPECT_EQ(1, response.process());
    }
    ConfigureNameKel fromMsa(uidOf(kKelUid), Configure::RESPONSE, name);
    fromMsa.setUids(uidOf(kKelUid), uidOf(kMsaUid));
    // Capturing starts only after the message is built, so the text compared is that of process
    // alone.
    CaptureStdout();
    EXPECT_EQ(0, fromMsa.process());
    EXPECT_EQ(" ConfigureNameKel.process() :Unknown Device type \n", GetCapturedStdout());
    EXPECT_EQ(1, ConfigureNameKel(uidOf(kKelUid), Configure::SET, name).process());
    EXPECT_EQ(1, ConfigureNameKel(uidOf(kKelUid), Configure::GET, name).process());
    // 3 lies just past SET, GET and RESPONSE, and an unknown action gives 0.
    EXPECT_EQ(0, ConfigureNameKel(uidOf(kKelUid), 3, name).process());
}

}  // namespace
}  // namespace dezedutest
