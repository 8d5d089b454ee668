/*
 * Checks that a Device lives exactly as long as Links refer to it, by reading its use count and
 * the lines it prints to captured stdout. The tests create devices with new and leave the deletion
 * to the last Link.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dezedu/Device.h"
#include "dezedu/Link.h"
#include "diag/Debug.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using sim::unicodeText;

// The fourth to sixth bytes print as one group: 0x00, 0x01, 0x99 become 000199 in the expected
// texts.
const UID kel(0xAA, 0xBB, 0xCC, 0x00, 0x01, 0x99, 0x20, 0x07);

// The switches belong to one shared Debug instance, so a switch left on by one test would break
// the one that expects silence.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Debug::instance().clearSwitches(); }
    void TearDown() override { Debug::instance().clearSwitches(); }
};

std::string print(const Device& d) {
    std::ostringstream os;
    os << d;
    return os.str();
}

TEST_F(DeviceTest, SharedByTwoLinksItLivesUntilTheSecondGoes) {
    const std::string created = "Creating Device [0xAA:0xBB:0xCC:000199:0x20:0x07]\n";
    const std::string removed = "Removing Device [0xAA:0xBB:0xCC:000199:0x20:0x07]\n";
    Debug::instance().addSwitch(Debug::DISCOVERY);
    CaptureStdout();
    auto* device = new Device(kel, unicodeText("Unnamed Device"));
    auto first = std::make_unique<Link>(1, 0x81, device);
    auto second = std::make_unique<Link>(2, 0x82, device);
    EXPECT_EQ(2, device->getUseCount());
    EXPECT_THAT(GetCapturedStdout(), HasSubstr(created));

    CaptureStdout();
    first.reset();
    // Safe to read only because second still holds the device.
    EXPECT_EQ(1, device->getUseCount());
    EXPECT_EQ(kel, second->getDeviceUid());
    EXPECT_THAT(GetCapturedStdout(), Not(HasSubstr("Removing Device")));

    CaptureStdout();
    second.reset();
    EXPECT_THAT(GetCapturedStdout(), HasSubstr(removed));
}

TEST_F(DeviceTest, QuietWithoutTheDiscoverySwitch) {
    CaptureStdout();
    Link link(1, 1, new Device(kel, unicodeText("x")));
    // Assigning an empty Link drops the only reference while the capture still runs, so a removal
    // line would be seen.
    link = Link();
    EXPECT_EQ("", GetCapturedStdout());
}

TEST_F(DeviceTest, PrintShowsUidNameAndCount) {
    auto* device = new Device(kel, unicodeText("Unnamed Device"));
    EXPECT_EQ("Dev[0xAA:0xBB:0xCC:000199:0x20:0x07][Unnamed Device] U[0]", print(*device));
    Link link(1, 1, device);
    device->setName(unicodeText("Rack 2"));
    EXPECT_EQ("Dev[0xAA:0xBB:0xCC:000199:0x20:0x07][Rack 2] U[1]", print(*device));
    EXPECT_EQ(kel, device->getUid());
    EXPECT_EQ(unicodeText("Rack 2"), device->getName());
}

TEST_F(DeviceTest, LinksMadeAndDroppedOnSeveralThreadsKeepTheCountExact) {
    auto* device = new Device(kel, unicodeText("Shared"));
    // Keeps the count at 1 or more; otherwise a worker dropping the last Link would delete the
    // device under the other threads.
    const Link held(1, 0x81, device);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([device, t] {
            for (int i = 0; i < 20000; ++i) {
                const Link copy(2 + t, 0x82, device);
            }
        });
    }
    // The count is read after all 80000 make-and-drop pairs are done, which leaves only the held
    // Link.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(1, device->getUseCount());
}

}  // namespace
