#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "UpgradeFixture.h"
#include "core/DynamicDB.h"
#include "dezedu/SoftwareUpgrade.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/Within.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/handling/HotPlugUnit.h"

namespace {

using keltest::ANSWER;
using keltest::Bytes;
using keltest::OnCable;
using keltest::wire;

using Station = OnCable<keltest::Desk, sim::PollingLink>;
using Pod = OnCable<sim::CipPeer, sim::AnsweringLink>;

const UID desk = UID(0x01, 0x02, 0x03, 0x12, 0x34, 0x01, UID::DOV, 0x07);
const UID pod = UID(0x01, 0x02, 0x03, 0x12, 0x34, 0x56, UID::CIP, 0x07);

// The unit as start-up leaves it with its upgrade handling installed, a
// station on DOV-side port 1 and a pod on CIP-side port 129, both found and
// named. The flash programmer is a stand-in that notes its start and runs
// until the test opens its gate (a minute at most); the reboot notes its run.
class SelfUpgradeEndToEnd : public keltest::HotPlugUnit {
protected:
    void SetUp() override {
        HotPlugUnit::SetUp();
        root_.writeFile(
            UpgradeHandlingKel::FLASH_PROGRAM,
            "#!/bin/sh\necho flash >> " + events_ + "\ni=0\nwhile [ ! -e " + gate_ +
                " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\necho flashed >> " +
                events_ + "\n",
            0755);
        root_.writeFile(UpgradeHandlingKel::REBOOT_PROGRAM,
                        "#!/bin/sh\necho reboot >> " + events_ + "\n", 0755);
        UpgradeMessageHandling::install(&upgrades_);
        station_ = std::make_unique<Station>(board_.cable(1), desk, sim::unicodeText("desk"));
        plug(1);
        ASSERT_TRUE(eventually([] { return nameOn(1) == sim::unicodeText("desk"); }));
        pod_ = std::make_unique<Pod>(board_.cable(129), pod, sim::unicodeText("server"));
        plug(129);
        ASSERT_TRUE(eventually([] { return nameOn(129) == sim::unicodeText("server"); }));
        ASSERT_TRUE(awaitEvent(station(), EventDevice::CIP_ON, pod));
    }

    void TearDown() override {
        openGate();
        if (ran("flash")) {
            EXPECT_TRUE(sim::within(ANSWER, [this] { return ran("reboot"); }));
        }
        // Unplugged and forgotten, so that the next test finds its devices afresh.
        plug(1, false);
        plug(129, false);
        EXPECT_TRUE(eventually([] {
            DynamicDB& db = DynamicDB::instance();
            return db.getLink(1) == nullptr && db.getLink(129) == nullptr;
        }));
        UpgradeMessageHandling::install(nullptr);
        HotPlugUnit::TearDown();
    }

    keltest::Desk& station() { return station_->device; }

    // The station asks the unit for `purpose` about the unit itself.
    void ask(std::uint32_t purpose) {
        SoftwareUpgradeKel request(self, purpose, self);
        request.setUids(self, desk);
        station().send(wire(request));
    }
    std::vector<SoftwareUpgradeKel> replies() {
        std::vector<SoftwareUpgradeKel> found;
        for (const Bytes& packet : received(station(), SoftwareUpgrade::TYPE)) {
            found.push_back(keltest::read<SoftwareUpgradeKel>(packet));
        }
        return found;
    }
    std::size_t asked() {
        const std::vector<Bytes> sent = station().sent();
        return static_cast<std::size_t>(
            std::count_if(sent.begin(), sent.end(), [](const Bytes& packet) {
                return packet.size() > 3 && packet[3] == SoftwareUpgrade::TYPE;
            }));
    }
    bool ran(const std::string& step) const {
        std::ifstream in(events_);
        for (std::string line; std::getline(in, line);) {
            if (line == step) return true;
        }
        return false;
    }
    void openGate() const { std::ofstream(gate_).put('\n'); }

    sim::TempBoardRoot root_;
    const std::string events_ = root_.path() + "/events";
    const std::string gate_ = root_.path() + "/gate";
    upgradetest::RecordingDov dov_;
    upgradetest::RecordingCip cip_;
    UpgradeHandlingKel upgrades_{dov_, cip_};
    std::unique_ptr<Station> station_;
    std::unique_ptr<Pod> pod_;
};

// While the programmer runs, the hot-plug thread takes the core lock and
// tells the station of a pod that went; the communications thread, waiting
// for the programmer, processes no message: a request that arrived meanwhile
// is answered only after the success, the pause and the reboot.
TEST_F(SelfUpgradeEndToEnd, WhileTheProgrammerRunsTheCoreGoesOnAndNoMessageIsProcessed) {
    ask(SoftwareUpgrade::START_UPGRADE);
    ASSERT_TRUE(sim::within(ANSWER, [this] { return ran("flash"); }));
    ask(SoftwareUpgrade::UPGRADE_ENDED);
    ASSERT_TRUE(sim::within(ANSWER, [this] { return asked() == 2; }))
        << "the unit's link took the second request";

    plug(129, false);
    EXPECT_TRUE(awaitEvent(station(), EventDevice::CIP_OFF, pod))
        << "the hot-plug thread was held up";
    EXPECT_FALSE(ran("flashed"));
    EXPECT_TRUE(replies().empty()) << "a message was processed while the programmer ran";

    openGate();
    ASSERT_TRUE(sim::within(ANSWER, [this] { return replies().size() == 2; }));
    EXPECT_TRUE(ran("reboot")) << "the second request was answered before the reboot";
    const std::vector<SoftwareUpgradeKel> answers = replies();
    EXPECT_EQ(static_cast<std::uint32_t>(SoftwareUpgrade::SUCCESS), answers[0].getPurpose());
    EXPECT_EQ(static_cast<std::uint32_t>(SoftwareUpgrade::UNKNOWN_ERROR), answers[1].getPurpose());
    for (const SoftwareUpgradeKel& answer : answers) {
        EXPECT_EQ(desk, answer.getDestination());
        EXPECT_EQ(self, answer.getTargetUid());
    }
}

}  // namespace
