#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "CipUpdateFixture.h"
#include "UpdateThreadClock.h"
#include "core/CoreLock.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/Transfer.h"
#include "sim/board/UpgradingCip.h"
#include "sim/fixtures/TarBuilder.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/handling/HotPlugUnit.h"

namespace cipupdatetest {
namespace {

using namespace std::chrono_literals;
using keltest::OnCable;
using testing::ElementsAre;

using Station = OnCable<keltest::Desk, sim::PollingLink>;

const UID dov = UID(0x01, 0x02, 0x03, 0x12, 0x34, 0x01, UID::DOV, 0x07);
const UID pod = UID(0x01, 0x02, 0x03, 0x12, 0x34, 0x56, UID::CIP, 0x07);

const std::string BOOT = fileOf(130, 'B');
const std::string APP = fileOf(300, 'A');
const std::string FPGA = fileOf(100, 'F');

// The unit as start-up leaves it, a station on DOV-side port 1 and a pod
// that takes upgrades on CIP-side port 129, both found and named; the CIP
// update installed as the messages' CIP update queue, its long pauses on a
// clock of their own.
class CipUpgradeEndToEnd : public keltest::HotPlugUnit {
protected:
    void SetUp() override {
        HotPlugUnit::SetUp();
        root_.writeFile(CipUpdate::TAR, TAR_STAND_IN, 0755);
        std::filesystem::create_directories(root_.path() + CipUpdate::UPLOAD_FOLDER);
        station_ = std::make_unique<Station>(board_.cable(1), dov, sim::unicodeText("desk"));
        plug(1);
        ASSERT_TRUE(eventually([] { return nameOn(1) == sim::unicodeText("desk"); }));
        pod_ = std::make_unique<OnCable<sim::UpgradingCip, sim::AnsweringLink>>(
            board_.cable(129), pod, sim::unicodeText("server"), board_.cable(129), 3);
        plug(129);
        ASSERT_TRUE(eventually([] { return nameOn(129) == sim::unicodeText("server"); }));
        ASSERT_TRUE(awaitEvent(station(), EventDevice::CIP_ON, pod));
    }

    void TearDown() override {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (update_.isUpdating() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        // Unplugged and forgotten, so that the next test finds its devices afresh.
        for (int port : {1, 2, 129, 130}) plug(port, false);
        EXPECT_TRUE(eventually([] {
            DynamicDB& db = DynamicDB::instance();
            return db.getLink(1) == nullptr && db.getLink(2) == nullptr &&
                   db.getLink(129) == nullptr && db.getLink(130) == nullptr;
        }));
        HotPlugUnit::TearDown();
    }

    keltest::Desk& station() { return station_->device; }
    sim::UpgradingCip& cip() { return pod_->device; }

    // The update aimed at the pod on 129, asked for by the station on 1.
    void aimAtThePod() {
        update_.setTargetUid(pod);
        update_.setRequesterUid(dov);
        update_.setTargetPort(129);
        update_.setReplyPort(1);
    }

    // The update thread's long pauses, each held for what the pod does: the
    // prepare's until the pod is ready; the one after the boot loader until
    // the pod has its end; the last until the pod has gone down to restart
    // and the scanner, passing over its dead cable, has kept the port (its
    // pass finds a cable plugged into port 2 meanwhile), which the flag
    // returned tells. The gate's state is shared by the copies the clock takes
    // and outlives the test's body, as the update thread may.
    std::shared_ptr<bool> holdPausesForThePod() {
        const auto keptWhileDown = std::make_shared<bool>(false);
        const auto longPauses = std::make_shared<int>(0);
        clock_.holdPausesUntil([this, keptWhileDown, longPauses](Duration pause) {
            if (pause == 6s) return cip().ready();
            if (pause != 25s) return true;
            if (++*longPauses == 1) {
                return cip().waitUntil(
                    [](const sim::UpgradingCip& c) {
                        return !c.files().empty() && c.files()[0].ended;
                    },
                    10s);
            }
            if (!cip().waitUntil([](const sim::UpgradingCip& c) { return c.restarting(); }, 10s))
                return false;
            plug(2);
            *keptWhileDown = keptThePortWhileThePodWasDown();
            return true;
        });
        return keptWhileDown;
    }

    // Whether the scanner's pass, once it has found port 2, still counts 129
    // as connected and the pod's link is kept.
    static bool keptThePortWhileThePodWasDown() {
        const bool passed = eventually([] {
            const std::vector<int> ports = PortScanner::instance().connectedPorts();
            return std::count(ports.begin(), ports.end(), 2) == 1;
        });
        const std::vector<int> ports = PortScanner::instance().connectedPorts();
        const CoreLockHolder core;
        return passed && std::count(ports.begin(), ports.end(), 129) == 1 &&
               DynamicDB::instance().getLink(129) != nullptr;
    }

    // The upgrade's answer to the station that asked: success, for the pod.
    void expectTheStationToldOfSuccess() {
        ASSERT_TRUE(station().waitForReceived(SoftwareUpgrade::TYPE, 60s));
        const SoftwareUpgradeKel answer =
            keltest::read<SoftwareUpgradeKel>(received(station(), SoftwareUpgrade::TYPE).back());
        EXPECT_EQ(0u, answer.getPurpose());
        EXPECT_EQ(dov, answer.getDestination());
        EXPECT_EQ(pod, answer.getTargetUid());
    }

    // Every block once, in order, each file whole; no end between the
    // application and the FPGA image; one prepare.
    void expectEachFileSentWhole() {
        const std::vector<sim::UpgradingCip::File> files = cip().files();
        ASSERT_EQ(3u, files.size());
        const std::string sent[] = {BOOT, APP, FPGA};
        const std::uint8_t starts[] = {0x11, 0x11, 0x1A};
        const std::uint8_t subTypes[] = {0x12, 0x12, 0x1B};
        for (std::size_t f = 0; f < files.size(); ++f) {
            SCOPED_TRACE(f);
            EXPECT_EQ(starts[f], files[f].startSubType);
            EXPECT_EQ(f != 1, files[f].ended);
            std::string whole;
            for (std::size_t b = 0; b < files[f].blocks.size(); ++b) {
                EXPECT_EQ(static_cast<int>(b), files[f].blocks[b].number);
                EXPECT_EQ(subTypes[f], files[f].blocks[b].subType);
                whole.append(files[f].blocks[b].bytes.begin(), files[f].blocks[b].bytes.end());
            }
            EXPECT_EQ(sent[f], whole);
        }
        EXPECT_EQ(1, cip().prepares());
    }

    // Announced gone at the start and back at the end; lost when the scanner
    // took the port back while the pod was still down, then found anew.
    void expectThePodFoundAgainAfterItsRestart(std::size_t eventsBefore) {
        ASSERT_TRUE(
            cip().waitUntil([](const sim::UpgradingCip& c) { return c.restarts() == 1; }, 20s));
        ASSERT_TRUE(eventually([] { return nameOn(129) == sim::unicodeText("server"); }));
        ASSERT_TRUE(awaitEvent(station(), EventDevice::CIP_ON, pod, eventsBefore + 3));
        std::vector<std::uint32_t> kinds;
        for (const EventDeviceKel& event : events(station())) {
            if (event.getDeviceUid() == pod) kinds.push_back(event.getEventType());
        }
        EXPECT_THAT(kinds,
                    ElementsAre(EventDevice::CIP_ON, EventDevice::CIP_OFF, EventDevice::CIP_ON,
                                EventDevice::CIP_OFF, EventDevice::CIP_ON));
    }

    // The update thread's long pauses: 6 s once, 25 s after the boot loader
    // and at the end; every other pause the 150 ms between blocks.
    void expectTheUpdateThreadsPauses() {
        std::vector<Duration> longOnes;
        for (Duration pause : clock_.pauses()) {
            if (pause >= UpdateThreadClock::LONG_PAUSE)
                longOnes.push_back(pause);
            else
                EXPECT_EQ(Duration(150ms), pause);
        }
        EXPECT_THAT(longOnes, ElementsAre(Duration(6s), Duration(25s), Duration(25s)));
    }

    sim::TempBoardRoot root_;
    UpdateThreadClock clock_;
    platform::ScopedClock useClock_{clock_};
    CipUpdate update_;
    sim::ScopedInstall<CipUpdateQueue> queue_{update_};
    std::unique_ptr<Station> station_;
    std::unique_ptr<OnCable<sim::UpgradingCip, sim::AnsweringLink>> pod_;
};

TEST_F(CipUpgradeEndToEnd, ThePodIsUpgradedWhileUnscannedAndFoundAgainAfterItsRestart) {
    sim::TarBuilder()
        .file("cipboot", BOOT)
        .file("cipapp", APP)
        .file("cipfpga", FPGA)
        .writeTo(CipUpdate::ARCHIVE);
    const std::size_t eventsBefore = events(station()).size();
    const std::shared_ptr<bool> keptWhileDown = holdPausesForThePod();

    ASSERT_EQ(1, update_.untarAndVerifyUpdateFiles());
    update_.setCipName(sim::unicodeText("server"));
    aimAtThePod();
    ASSERT_EQ(1, update_.startUpdate());

    ASSERT_NO_FATAL_FAILURE(expectTheStationToldOfSuccess());
    EXPECT_TRUE(*keptWhileDown) << "the port was scanned during the upgrade";
    ASSERT_NO_FATAL_FAILURE(expectEachFileSentWhole());
    ASSERT_NO_FATAL_FAILURE(expectThePodFoundAgainAfterItsRestart(eventsBefore));
    expectTheUpdateThreadsPauses();
}

// A pod that speaks when it likes: another device on a CIP-side port.
class Chatty : public sim::CipPeer {
public:
    using CipPeer::CipPeer;
    void send(const Bytes& packet) { queue(packet); }
};

TEST_F(CipUpgradeEndToEnd, ARepeatedRequestIsAnsweredAgainAndARequestFromAnotherPortIsNot) {
    const UID other = UID(0x01, 0x02, 0x03, 0x12, 0x34, 0x57, UID::CIP, 0x07);
    OnCable<Chatty, sim::AnsweringLink> stray(board_.cable(130), other, sim::unicodeText("other"));
    plug(130);
    ASSERT_TRUE(eventually([] { return nameOn(130) == sim::unicodeText("other"); }));

    // After block 0 the pod asks for block 1 twice, and the device on 130
    // asks for block 2 out of turn: taken, it would fail the upgrade.
    Chatty& strayDevice = stray.device;
    cip().setRequests([&strayDevice](int next) {
        if (next != 1) return std::vector<int>{next};
        strayDevice.send(sim::UpgradingCip::blockRequest(2));
        return std::vector<int>{1, 1};
    });
    clock_.holdPausesUntil([this](Duration pause) { return pause != 6s || cip().ready(); });
    sim::TarBuilder().file("cipapp", APP).writeTo(CipUpdate::ARCHIVE);
    ASSERT_EQ(1, update_.untarAndVerifyUpdateFiles());
    aimAtThePod();
    ASSERT_EQ(1, update_.startUpdate());

    ASSERT_TRUE(station().waitForReceived(SoftwareUpgrade::TYPE, 60s));
    EXPECT_EQ(0u,
              keltest::read<SoftwareUpgradeKel>(received(station(), SoftwareUpgrade::TYPE).back())
                  .getPurpose());
    EXPECT_TRUE(strayDevice.waitForSent(TransferSend::TYPE, 0ms))
        << "the stray request reached the unit";
    const std::vector<sim::UpgradingCip::File> files = cip().files();
    ASSERT_EQ(1u, files.size());
    std::vector<int> numbers;
    for (const sim::UpgradingCip::Block& block : files[0].blocks) numbers.push_back(block.number);
    EXPECT_THAT(numbers, ElementsAre(0, 1, 1, 2));
    ASSERT_EQ(4u, files[0].blocks.size());
    EXPECT_EQ(files[0].blocks[1].bytes, files[0].blocks[2].bytes);
    std::string whole;
    for (std::size_t b : {0u, 1u, 3u})
        whole.append(files[0].blocks[b].bytes.begin(), files[0].blocks[b].bytes.end());
    EXPECT_EQ(APP, whole);
}

}  // namespace
}  // namespace cipupdatetest
