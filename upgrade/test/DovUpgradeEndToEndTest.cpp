#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/DynamicDB.h"
#include "devicelink/DefaultUpdateModule.h"
#include "devicelink/DovFirmwareSignature.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/Control.h"
#include "dezedu/DevicePing.h"
#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/Transfer.h"
#include "sim/board/UpgradableDov.h"
#include "sim/fixtures/DovImage.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/Within.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/foundation/Text.h"
#include "sim/fixtures/handling/HotPlugUnit.h"
#include "upgrade/CipUpdate.h"
#include "upgrade/DovUpdate.h"
#include "upgrade/PortThreads.h"
#include "upgrade/UpgradeHandlingKel.h"

namespace {

using namespace std::chrono_literals;
using keltest::Bytes;
using keltest::OnCable;
using keltest::wire;

// Identifiers the update module reads: made at a known site, the unit a
// 64x16 (it takes no other as its own), the stations 4-port DOVs.
const UID unit = UID(0x01, 10, 15, 0x00, 0x43, 0x21, UID::KEL, 0x20);
const UID dov = UID(0x01, 10, 14, 0x00, 0x12, 0x34, UID::DOV, 0x40);
const UID requester = UID(0x01, 10, 14, 0x00, 0x12, 0x35, UID::DOV, 0x40);
constexpr int DOV_PORT = 2;
constexpr int REQUEST_PORT = 1;
// 7 sectors and 104 bytes: the last sector is filled up.
constexpr std::size_t IMAGE_SIZE = 1000;

// The packets after the first `count`.
std::vector<Bytes> since(const std::vector<Bytes>& packets, std::size_t count) {
    return std::vector<Bytes>(packets.begin() + static_cast<std::ptrdiff_t>(count), packets.end());
}

std::uint8_t typeOf(const Bytes& packet) {
    return packet.size() > 3 ? packet[3] : 0;
}

// The controller's port threads, noting when each is stopped and started and
// what the station had taken by then.
class WatchedPortThreads final : public PortThreads {
public:
    struct Step {
        std::string what;
        int port;
        int openNodes;       // on the port's cable, once stopped; before starting
        bool imageComplete;  // the station had its image
    };

    WatchedPortThreads(CommsController& controller, sim::Board& board,
                       const sim::UpgradableDov& station)
        : threads_(controller), board_(board), station_(station) {}

    int cancelThread(int port) override {
        const int result = threads_.cancelThread(port);
        note("cancel", port);
        return result;
    }
    int startThread(int port) override {
        note("start", port);
        return threads_.startThread(port);
    }
    std::vector<Step> steps() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return steps_;
    }

private:
    void note(const char* what, int port) {
        const std::vector<sim::UpgradableDov::Upgrade> upgrades = station_.upgrades();
        const bool complete = !upgrades.empty() && upgrades.back().complete;
        const std::lock_guard<std::mutex> hold(lock_);
        steps_.push_back({what, port, board_.cable(port).openNodes(), complete});
    }

    ControllerPortThreads threads_;
    sim::Board& board_;
    const sim::UpgradableDov& station_;
    mutable std::mutex lock_;
    std::vector<Step> steps_;
};

// The unit as start-up leaves it with its upgrade handling installed: the DOV
// update over the update module and the controller's port threads. A station
// that takes upgrades on DOV-side port 2 and the station that asks on port 1,
// both found and named.
class DovUpgradeEndToEnd : public keltest::HotPlugUnit {
protected:
    void SetUp() override {
        identity_.set(unit);
        HotPlugUnit::SetUp();
        station_ = std::make_unique<OnCable<sim::UpgradableDov, sim::PollingLink>>(
            board_.cable(DOV_PORT), dov, sim::unicodeText("desk"), 1);
        threads_ = std::make_unique<WatchedPortThreads>(controller_, board_, station());
        update_ = std::make_unique<DovUpdate>(module_, *threads_);
        upgrades_ = std::make_unique<UpgradeHandlingKel>(*update_, cipUpdate_);
        UpgradeMessageHandling::install(upgrades_.get());
        asking_ = std::make_unique<OnCable<keltest::Desk, sim::PollingLink>>(
            board_.cable(REQUEST_PORT), requester, sim::unicodeText("admin"));
        plug(DOV_PORT);
        plug(REQUEST_PORT);
        // Found and named afresh.
        ASSERT_TRUE(station().waitForSent(ConfigureName::TYPE, keltest::ANSWER));
        ASSERT_TRUE(asking().waitForSent(ConfigureName::TYPE, keltest::ANSWER));
        ASSERT_TRUE(eventually([] { return nameOn(DOV_PORT) == sim::unicodeText("desk"); }));
        ASSERT_TRUE(eventually([] { return nameOn(REQUEST_PORT) == sim::unicodeText("admin"); }));
    }

    void TearDown() override {
        EXPECT_TRUE(
            sim::within(keltest::ANSWER, [this] { return !update_ || !update_->isUpdating(); }));
        // Unplugged and forgotten, so the next test finds its stations afresh.
        plug(DOV_PORT, false);
        plug(REQUEST_PORT, false);
        EXPECT_TRUE(eventually([] {
            const DynamicDB& db = DynamicDB::instance();
            return db.isConnectedDov(dov) == 0 && db.isConnectedDov(requester) == 0;
        }));
        UpgradeMessageHandling::install(nullptr);
        HotPlugUnit::TearDown();
    }

    sim::UpgradableDov& station() { return station_->device; }
    keltest::Desk& asking() { return asking_->device; }

    // The image uploaded to the unit.
    Bytes upload(int crcError = 0) {
        sim::DovImage image(text(DovFirmwareSignature::logo()),
                            text(DovFirmwareSignature::productPrefix()), IMAGE_SIZE);
        image.crcError = crcError;
        root_.writeFile(DovUpdate::IMAGE_PATH, image.text());
        return image.bytes();
    }

    // The asking station sends START UPGRADE for the DOV to the unit; the
    // unit's reply, read once it came.
    std::optional<SoftwareUpgradeKel> upgradeAndAwaitReply() {
        SoftwareUpgradeKel request(unit, SoftwareUpgrade::START_UPGRADE, dov);
        request.setUids(unit, requester);
        asking().send(wire(request));
        if (!asking().waitForReceived(SoftwareUpgrade::TYPE, keltest::ANSWER)) return std::nullopt;
        const std::vector<Bytes> replies = received(asking(), SoftwareUpgrade::TYPE);
        EXPECT_EQ(1u, replies.size());
        EXPECT_EQ(static_cast<std::size_t>(SoftwareUpgrade::STREAM_SIZE), replies.back().size());
        return keltest::read<SoftwareUpgradeKel>(replies.back());
    }

    // After the DOV port's slave was started again: the unit greets the
    // station (its echo, then a ping), and the slave takes the station's echo
    // in answer; the station stays recorded on its port under its name.
    // `received` and `sent`: how many packets the station had received and
    // sent before the request.
    void expectGreetedAndAnsweringAgain(std::size_t received, std::size_t sent) {
        const Bytes greeting[] = {wire(DeviceEchoKel(DOV_PORT, unit)),
                                  wire(DevicePingKel(DOV_PORT))};
        const Bytes ping = greeting[1];
        const Bytes answer = wire(DeviceEchoKel(1, dov));
        const bool greeted = sim::within(keltest::ANSWER, [&] {
            const std::vector<Bytes> in = since(station().received(), received);
            const std::vector<Bytes> out = since(station().sent(), sent);
            const auto echo = std::find(in.begin(), in.end(), greeting[0]);
            // Every ping answered, the greeting's last.
            return std::find(echo, in.end(), ping) != in.end() &&
                   std::count(in.begin(), in.end(), ping) ==
                       std::count(out.begin(), out.end(), answer);
        });
        EXPECT_TRUE(greeted) << "greeted with echo and ping, and its echo taken";
        EXPECT_TRUE(eventually([] {
            return DynamicDB::instance().getPortOfDevice(dov) == DOV_PORT &&
                   nameOn(DOV_PORT) == sim::unicodeText("desk");
        }));
    }

    sim::TempBoardRoot root_;
    DefaultUpdateModule module_;
    CipUpdate cipUpdate_;
    std::unique_ptr<OnCable<sim::UpgradableDov, sim::PollingLink>> station_;
    std::unique_ptr<WatchedPortThreads> threads_;
    std::unique_ptr<DovUpdate> update_;
    std::unique_ptr<UpgradeHandlingKel> upgrades_;
    std::unique_ptr<OnCable<keltest::Desk, sim::PollingLink>> asking_;
};

Bytes sectorOf(const Bytes& image, std::size_t offset) {
    Bytes sector(128, 0xFF);
    for (std::size_t i = 0; i < sector.size() && offset + i < image.size(); ++i)
        sector[i] = image[offset + i];
    return sector;
}

TEST_F(DovUpgradeEndToEnd, TheStationTakesTheWholeImageWhileItsSlaveIsStoppedAndAnswersAgainAfter) {
    const Bytes image = upload();
    const std::size_t received = station().received().size();
    const std::size_t sent = station().sent().size();

    const std::optional<SoftwareUpgradeKel> reply = upgradeAndAwaitReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(static_cast<std::uint32_t>(SoftwareUpgrade::SUCCESS), reply->getPurpose());
    EXPECT_EQ(requester, reply->getDestination());
    EXPECT_EQ(dov, reply->getTargetUid());

    // Stopped with its node closed before any of the update, started again
    // once the station had the whole image and the module had let go of the node.
    const std::vector<WatchedPortThreads::Step> steps = threads_->steps();
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ("cancel", steps[0].what);
    EXPECT_EQ(DOV_PORT, steps[0].port);
    EXPECT_EQ(0, steps[0].openNodes);
    EXPECT_FALSE(steps[0].imageComplete);
    EXPECT_EQ("start", steps[1].what);
    EXPECT_EQ(DOV_PORT, steps[1].port);
    EXPECT_EQ(0, steps[1].openNodes);
    EXPECT_TRUE(steps[1].imageComplete);

    // Every sector once, in order, the last filled up with 0xFF.
    const std::vector<sim::UpgradableDov::Upgrade> upgrades = station().upgrades();
    ASSERT_EQ(1u, upgrades.size());
    EXPECT_TRUE(upgrades[0].complete);
    ASSERT_EQ((IMAGE_SIZE + 127) / 128, upgrades[0].sectors.size());
    for (std::size_t s = 0; s < upgrades[0].sectors.size(); ++s) {
        EXPECT_EQ(static_cast<int>(s), upgrades[0].sectors[s].number);
        EXPECT_EQ(sectorOf(image, 128 * s), upgrades[0].sectors[s].data) << "sector " << s;
    }

    expectGreetedAndAnsweringAgain(received, sent);
}

// The image fails its check: the station hears nothing of the update (no
// ping, no request, no sector) and is greeted as after any upgrade.
TEST_F(DovUpgradeEndToEnd, ABadImageIsRefusedWithoutAWordToTheStation) {
    upload(1);
    const std::size_t received = station().received().size();
    const std::size_t sent = station().sent().size();

    const std::optional<SoftwareUpgradeKel> reply = upgradeAndAwaitReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(static_cast<std::uint32_t>(SoftwareUpgrade::INVALID_UPDATE_FILE),
              reply->getPurpose());
    EXPECT_EQ(requester, reply->getDestination());
    EXPECT_EQ(dov, reply->getTargetUid());

    const std::vector<WatchedPortThreads::Step> steps = threads_->steps();
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ("cancel", steps[0].what);
    EXPECT_EQ("start", steps[1].what);

    expectGreetedAndAnsweringAgain(received, sent);
    EXPECT_TRUE(station().upgrades().empty());
    const std::vector<Bytes> in = since(station().received(), received);
    const Bytes ping = wire(DevicePingKel(DOV_PORT));
    EXPECT_EQ(1, std::count(in.begin(), in.end(), ping)) << "the greeting's ping alone";
    EXPECT_EQ(0, std::count_if(in.begin(), in.end(), [](const Bytes& p) {
                  return typeOf(p) == Control::TYPE || typeOf(p) == TransferSend::TYPE;
              }));
}

}  // namespace
