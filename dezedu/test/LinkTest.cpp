/*
 * Tests a Link on its own: the reference it holds on its Device, its user count and state, its
 * 12-byte wire form and its printed form. The fixture keeps one reference of its own, so the use
 * counts read here are one more than the number of Links that hold the device. Count, state and
 * cip UID change together: when the last user goes, the link is unused again and the UID is
 * cleared.
 */
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "dezedu/Device.h"
#include "dezedu/Link.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using Bytes = std::array<std::uint8_t, 12>;

Bytes wire(const Link& l) {
    Bytes b{};
    l.getBytes(b.data());
    return b;
}

using sim::unicodeText;

const UID cip(1, 2, 3, 0x12, 0x34, 0x56, 0x10, 0);

// A Device that the test holds a reference on, so it can be inspected after
// the Links under test have let it go.
class LinkTest : public ::testing::Test {
protected:
    // A new Device starts without references, so this makes the count 1 and keeps the device alive
    // when the last Link lets go. The release in TearDown gives that reference back.
    void SetUp() override { device->addRef(); }
    void TearDown() override { device->release(); }

    Device* device = new Device(cip, unicodeText("PC1"));
};

TEST_F(LinkTest, EachLinkHoldsOneReferenceOnItsDevice) {
    {
        Link a(0x81, 1, device);
        EXPECT_EQ(2, device->getUseCount());
        {
            Link copy(a);
            EXPECT_EQ(3, device->getUseCount());
            Link assigned;
            assigned = a;
            EXPECT_EQ(4, device->getUseCount());
            // Assigning an empty Link gives back the reference held before, 4 to 3.
            assigned = Link();
            EXPECT_EQ(3, device->getUseCount());
            // Self-assignment must leave the count as it was, neither dropping the reference nor
            // taking a second one.
            assigned = assigned;
            copy = copy;
            EXPECT_EQ(3, device->getUseCount());
        }
        // Only copy had a reference to give back at the end of the block, since assigned was
        // already empty: 3 to 2.
        EXPECT_EQ(2, device->getUseCount());
    }
    EXPECT_EQ(1, device->getUseCount());
}

TEST_F(LinkTest, LinkWithoutDeviceTakesNoReference) {
    Link empty;
    Link copy(empty);
    Link fromPort(3, 1, nullptr);
    copy = fromPort;
    EXPECT_EQ(nullptr, copy.getDevice());
    EXPECT_EQ(UID(), copy.getDeviceUid());
    EXPECT_EQ(1, device->getUseCount());
}

TEST_F(LinkTest, DefaultsAndAccessors) {
    Link l(0x81, 2, device);
    EXPECT_EQ(0x81, l.getPort());
    EXPECT_EQ(2, l.getRemotePort());
    EXPECT_EQ(Link::UNUSED, l.getState());
    EXPECT_TRUE(l.isUnused());
    EXPECT_EQ(0, l.getCount());
    EXPECT_EQ(UID(), l.getCipUid());
    EXPECT_EQ(device, l.getDevice());
    EXPECT_EQ(cip, l.getDeviceUid());
}

TEST_F(LinkTest, UserCountAndStates) {
    Link l(1, 1, device);
    l.addUser();
    EXPECT_EQ(Link::USED, l.getState());
    EXPECT_EQ(1, l.getCount());
    // The UID outlasts the first decrement, 2 to 1, and is cleared by the second, which reaches 0.
    l.setCipUid(cip);
    l.addUser();
    l.decrementCount();
    EXPECT_EQ(Link::USED, l.getState());
    EXPECT_EQ(1, l.getCount());
    EXPECT_EQ(cip, l.getCipUid());
    l.decrementCount();
    EXPECT_TRUE(l.isUnused());
    EXPECT_EQ(0, l.getCount());
    EXPECT_EQ(UID(), l.getCipUid());

    l.setCipUid(cip);
    // Going private counts as one user, so a single decrement frees the link.
    l.setPrivate();
    EXPECT_EQ(Link::PRIV, l.getState());
    EXPECT_EQ(1, l.getCount());
    l.decrementCount();
    EXPECT_TRUE(l.isUnused());
    EXPECT_EQ(UID(), l.getCipUid());

    l.setBios();
    EXPECT_EQ(Link::BIOS, l.getState());
    EXPECT_EQ(1, l.getCount());
    // The BIOS state already counts one user, so this makes two; setUsed() then changes the state
    // and leaves the count at 2.
    l.addUser();
    l.setUsed();
    EXPECT_EQ(Link::USED, l.getState());
    EXPECT_EQ(2, l.getCount());
}

TEST_F(LinkTest, DecrementAtZeroAlwaysEndsUnused) {
    // The bytes not listed are zero, so the link starts in the ERROR state with a count of 0. The
    // decrement must not wrap to 255.
    const uint8_t errorState[12] = {0x81, Link::ERROR};
    Link l(errorState);
    l.setCipUid(cip);
    l.decrementCount();
    EXPECT_TRUE(l.isUnused());
    EXPECT_EQ(0, l.getCount());
    EXPECT_EQ(UID(), l.getCipUid());
}

TEST_F(LinkTest, UserCountSaturatesInsteadOfWrapping) {
    Link l(1, 1, nullptr);
    // The count travels as one byte; wrapping would leave 300 - 256 = 44 here instead of 255.
    for (int i = 0; i < 300; ++i) l.addUser();
    EXPECT_EQ(255, l.getCount());
    EXPECT_EQ(Link::USED, l.getState());
    l.decrementCount();
    EXPECT_EQ(254, l.getCount());
    EXPECT_EQ(Link::USED, l.getState());
}

TEST_F(LinkTest, WireFormCarriesTheDeviceUidButReadingDoesNotKeepIt) {
    // Ports are cut to their low byte: 0x181 becomes 0x81 and 0x102 becomes 2.
    Link l(0x181, 0x102, device);
    l.addUser();
    l.addUser();
    EXPECT_EQ((Bytes{0x81, 1, 1, 2, 3, 0x12, 0x34, 0x56, 0x10, 0, 0x02, 2}), wire(l));

    const Bytes in = wire(l);
    Link read(in.data());
    EXPECT_EQ(0x81, read.getPort());
    EXPECT_EQ(Link::USED, read.getState());
    EXPECT_EQ(2, read.getRemotePort());
    EXPECT_EQ(2, read.getCount());
    EXPECT_EQ(nullptr, read.getDevice());
    EXPECT_EQ(UID(), read.getCipUid());
    // With no device after reading, the eight UID bytes go out as zeros, while ports, state and
    // count survive.
    EXPECT_EQ((Bytes{0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 2}), wire(read));
}

TEST_F(LinkTest, PrintsPortsStateCountAndDevice) {
    Link l(0x81, 1, device);
    l.addUser();
    std::ostringstream os;
    // The 10 after the link shows that the stream is back to decimal once the hexadecimal ports
    // are printed. U[2] is the device's use count: the fixture and this link.
    os << l << 10;
    EXPECT_EQ("0x81<->0x01 USED   C<1>Dev[0x01:0x02:0x03:123456:0x10:0x00][PC1] U[2]10", os.str());

    // State 2 has no name, so nothing stands between the remote port 0x0A and the C of the count.
    const uint8_t unnamedState[12] = {3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0};
    std::ostringstream bare;
    bare << Link(unnamedState);
    EXPECT_EQ("0x03<->0x0AC<0>", bare.str());

    struct Case {
        int state;
        const char* text;
    } cases[] = {{Link::UNUSED, " UNUSED "},
                 {Link::USED, " USED   "},
                 {Link::PRIV, " PRIV   "},
                 {Link::ERROR, " ERROR  "},
                 {Link::BIOS, " BIOS   "}};
    for (const Case& c : cases) {
        const uint8_t bytes[12] = {1,  static_cast<uint8_t>(c.state), 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                   200};
        std::ostringstream line;
        line << Link(bytes);
        EXPECT_EQ(std::string("0x01<->0x01") + c.text + "C<200>", line.str());
    }
}

}  // namespace
