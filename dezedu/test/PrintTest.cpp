/*
 * Pins down the text that messages print, including spacing, empty brackets and whether the line
 * is ended. Each message is built from values, run through printOf on a fresh stream and compared
 * with a literal, so no number base leaks from one message to the next. The print mask is global
 * and decides which parts appear: header, destination and source, info. Password tests run through
 * the combinations of its four low bits.
 */
#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "dezedu/CipStatus.h"
#include "dezedu/Configure.h"
#include "dezedu/Control.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/DevicePing.h"
#include "dezedu/RouteInfoPending.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRequest.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace dezedutest {

using sim::unicodeText;
namespace {

using testing::HasSubstr;
using testing::Not;

// UID text as messages print it: three single bytes, then three bytes run together as one
// six-digit number, then the last two. They must stay in step with kCipUid, kDovUid and kKelUid.
const char kCip[] = "[0x01:0x02:0x03:123456:0x10:0x07]";
const char kDov[] = "[0x01:0x05:0x06:000042:0x40:0x01]";
const char kKel[] = "[0x01:0x08:0x09:654321:0x20:0x02]";

// A new fixture object is made for each test, so the identity is in place before any message is
// built. That is why constructors given only a destination print the Kel UID as source.
class PrintTest : public testing::Test {
protected:
    sim::ScopedIdentity identity{uidOf(kKelUid)};
};

TEST_F(PrintTest, RepresentativeMessagesPrintCharacterForCharacter) {
    EXPECT_EQ(" DevicePing : Header[0x70:0x70:01:0x70] Info: None\n", printOf(DevicePingKel(1)));
    EXPECT_EQ(" DeviceEcho : Header[0x70:0x70:10:0x71] Info: From RemotePort[0x8C] RemoteUid" +
                  std::string(kKel) + "\n",
              printOf(DeviceEchoKel(0x8c, uidOf(kKelUid))));
    // The four route entries given are followed by four zero ones, as the layout holds eight. That
    // makes 20 + 8 + 2 = 30 bytes and a length of 27.
    EXPECT_EQ(" RouteInfo    : Header[0x60:0x60:27:0x52] Dest" + std::string(kDov) + " Src" + kCip +
                  " Info:  Route[0x1:0x81:0x3:0x1:0x0:0x0:0x0:0x0] Keymse[SHARED]" +
                  " Video[PRIVATE]\n",
              printOf(RouteInfoKel(uidOf(kDovUid), uidOf(kCipUid), Route(1, 0x81, 3, 1), 1, 2)));
    // A code without a name prints as empty brackets and not as a number. The source is not passed
    // in; it comes from the fixture's identity.
    EXPECT_EQ(" RouteRefuse    : Header[0x60:0x60:35:0x53] Dest" + std::string(kDov) + " Src" +
                  kKel + " Info: Keymse[BIOS] Reason[] Dov " + kDov + " Cip " + kCip + "\n",
              printOf(RouteRefuseKel(uidOf(kDovUid), 3, 4, uidOf(kDovUid), uidOf(kCipUid))));
    // Type 0x5A is one of the plain codes, so no Dest or Src is printed even though the header
    // starts with 0x60 0x60. Those two bytes alone do not tell whether UIDs follow.
    EXPECT_EQ(
        " CipStatus       : Header[0x60:0x60:05:0x5A] Info: Action[GET] Lock[NoChange]"
        " Mode[NoChange] Count[255]\n",
        printOf(CipStatusKel(1u)));
}

TEST_F(PrintTest, MaskBitsSelectThePartsAndZeroPrintsNothingAtAll) {
    const RouteRequestKel request(uidOf(kCipUid), uidOf(kDovUid), 9, 0);
    {
        ScopedPrintMask mask(8);
        EXPECT_EQ(" RouteRequest  Info: Keymse[] Video[NONE]\n", printOf(request));
    }
    {
        // 6 is 2 + 4, the bits for the two UIDs. The message name and the line end appear
        // whichever part is chosen, as the mask of 8 above also shows.
        ScopedPrintMask mask(6);
        EXPECT_EQ(" RouteRequest  Dest" + std::string(kCip) + " Src" + kDov + "\n",
                  printOf(request));
    }
    ScopedPrintMask mask(0);
    // One zero buffer serves all kinds, so it has to be at least as long as the largest
    // layoutSize.
    const Bytes zeros(300, 0);
    for (const ReceivedKind& kind : receivedKinds()) {
        const auto packet = kind.build(WireBytes(zeros.data(), kind.layoutSize));
        std::ostringstream os;
        kind.print(os, *packet);
        EXPECT_EQ("", os.str()) << kind.name;
    }
}

TEST_F(PrintTest, SomePrintsLeaveTheLineOpenAndCarryTheNumberBaseOver) {
    EXPECT_EQ(" RouteInfoPending : Header[0x60:0x60:18:0x54] Dest" + std::string(kDov) + " Src" +
                  kKel + " Info: Time[3]",
              printOf(RouteInfoPendingKel(uidOf(kDovUid), 3)));
    // No line end follows here, so whatever is printed next continues on the same line. Purpose
    // 200 has no name and leaves its brackets empty.
    EXPECT_THAT(printOf(ControlKel(uidOf(kMsaUid), 200)), testing::EndsWith(" Info: Purpose[]"));
    EXPECT_THAT(printOf(ConfigureKel(uidOf(kMsaUid), 7, 1)),
                HasSubstr(" Info: Action[] Purpose[NAME]\n"));

    // After the UIDs the stream is decimal; after the header alone it is hexadecimal.
    const ConfigureDebugKel debug(uidOf(kMsaUid), 0, 19);
    EXPECT_THAT(printOf(debug), testing::EndsWith("Action[SET] DebugSwitch[19]"));
    // 9 is 1 + 8, header and info without the UIDs. Nothing then turns the stream back to decimal,
    // and the same switch 19 reads 13.
    ScopedPrintMask mask(9);
    EXPECT_EQ(" ConfigureDebug   : Header[0x60:0x60:19:0xC6] Info: Action[SET] DebugSwitch[13]",
              printOf(debug));
    // A switch with a name prints the name, as 6 does; 19 above has none and prints as a number.
    EXPECT_THAT(printOf(ConfigureDebugKel(uidOf(kMsaUid), 0, 6)), HasSubstr("DebugSwitch[ROUTES]"));
    // Time is hexadecimal even with the UIDs printed in front of it, so 200 reads c8, unlike the
    // decimal DebugSwitch.
    EXPECT_THAT(printOf(ConfigureActiveTimeKel(uidOf(kMsaUid), 1, 200)), HasSubstr("Time[c8]"));
    EXPECT_THAT(printOf(ConfigureSunKel(uidOf(kMsaUid), 2, 51)),
                testing::EndsWith("Action[RESPONSE] SunCountryLayout[HUGARIAN]"));
}

TEST_F(PrintTest, ListsPrintOneLinePerEntryAndNeverAPassword) {
    const UnicodeString anna = unicodeText("anna");
    const UnicodeString secret = unicodeText("secret");
    ScopedPrintMask mask(8);
    // The second user is itself named secret, so that word may appear once as a name. The first
    // user's password is the same word and must not show. Priority 15 has a name, 7 has none.
    EXPECT_EQ(
        " DatabaseUserList :  Info: IsLastPkt[TRUE] ThisPkt[2] Users->\n"
        " [1]Name[anna]Priority[ADMIN]\n"
        " [2]Name[secret]Priority[]\n",
        printOf(DatabaseUserListKel(uidOf(kDovUid), 1, {anna, secret}, {15, 7}, {secret, secret})));
    // Entries are not expected in the order given: the Cip UID is second in the argument list but
    // prints as [R1].
    EXPECT_EQ(
        " DatabaseRights :  Info: User[anna] IsLastPkt[FALSE] ThisPkt[2] Rights->\n"
        " [R1]ServerUid" +
            std::string(kCip) +
            "Access[PREEMTIVE ]\n"
            " [R2]ServerUid" +
            kDov + "Access[]\n",
        printOf(
            DatabaseRightsKel(uidOf(kDovUid), anna, 0, {uidOf(kDovUid), uidOf(kCipUid)}, {7, 4})));
    EXPECT_EQ(
        " DatabaseServerListNet : \n"
        " [1]ServerName[anna]UID[" +
            std::string(kCip) + "\n",
        printOf(DatabaseServerListNetKel(uidOf(kMsaUid), {anna}, {uidOf(kCipUid)})));

    for (std::uint32_t bits = 0; bits < 16; ++bits) {
        // This guard's destructor sets the mask to ALL, not to the outer 8, so later prints in
        // this test must not count on the outer mask.
        ScopedPrintMask each(bits);
        // The user is called anna, so a match for secret could come from nowhere but the password
        // field.
        EXPECT_THAT(printOf(DatabaseNewUserKel(uidOf(kKelUid), anna, secret, 1)),
                    Not(HasSubstr("secret")));
        EXPECT_THAT(printOf(DatabaseUpdateUserKel(uidOf(kKelUid), anna, anna, secret, 1)),
                    Not(HasSubstr("secret")));
        EXPECT_THAT(printOf(DatabaseUserListNetKel(uidOf(kMsaUid), {anna}, {1}, {secret})),
                    Not(HasSubstr("secret")));
    }
}

}  // namespace
}  // namespace dezedutest
