#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comms/BDTPTransport.h"
#include "comms/CommsController.h"
#include "devicelink/DefaultUpdateModule.h"
#include "dezedu/SoftwareUpgrade.h"
#include "diag/Debug.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/board/UpdatingDov.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/devicelink/UpdateFixtures.h"
#include "sim/fixtures/dezedu/RecordingQueue.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "upgrade/DovUpdate.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Steps = std::vector<std::string>;
namespace peer = sim::peer;

// How long the update thread or a link answer may take on a loaded machine;
// only a failing test waits it out.
constexpr auto ANSWER = 10s;

const UID self = sim::testUid(UID::KEL, 0x40);
const UID dov = sim::testUid(UID::DOV, 1);
const UID requester = sim::testUid(UID::MSA, 9);

// Where the update's steps are noted, in order, from any thread.
class StepLog {
public:
    void add(const std::string& step) {
        const std::lock_guard<std::mutex> hold(lock_);
        steps_.push_back(step);
    }
    Steps steps() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return steps_;
    }

private:
    mutable std::mutex lock_;
    Steps steps_;
};

// The update module as the DOV update sees it: notes what it was given,
// runs `during` (on the update thread) and answers the scripted code.
class RecordingModule final : public UpdateModule {
public:
    explicit RecordingModule(StepLog& log) : log_(log) {}
    int update(const char* devicePath, const char* imagePath, const Ubyte* ownUid) override {
        std::ostringstream step;
        step << "update " << devicePath << ' ' << imagePath << ' ' << UID(ownUid);
        log_.add(step.str());
        if (during) during();
        return code;
    }

    int code = SUCCESS;
    std::function<void()> during;

private:
    StepLog& log_;
};

class RecordingThreads final : public PortThreads {
public:
    explicit RecordingThreads(StepLog& log) : log_(log) {}
    int cancelThread(int port) override {
        log_.add("cancel " + std::to_string(port));
        return cancelled;
    }
    int startThread(int port) override {
        log_.add("start " + std::to_string(port));
        return started;
    }

    int cancelled = 0;
    int started = 1;

private:
    StepLog& log_;
};

bool waitUntilIdle(const DovUpdate& update) {
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    while (update.isUpdating()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

Bytes echo(int port) {
    Bytes bytes{0x70, 0x70, 10, 0x71, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(port)};
    self.getBytes(bytes.data() + 4);
    return bytes;
}

const Bytes PING{0x70, 0x70, 1, 0x70};

Bytes reply(std::uint32_t code) {
    return peer::wire(SoftwareUpgradeKel(requester, code, dov));
}

std::string updateStep(int port) {
    std::ostringstream step;
    step << "update " << DovUpdate::devicePath(port) << " /home/adminupgrade_user/DOV.IMG " << self;
    return step.str();
}

// The DOV update over a recording module and recording port threads, the
// messages it sends recorded.
class DovUpdateTest : public ::testing::Test {
protected:
    // The switches are the program's: a test that sets one leaves it to no other.
    void TearDown() override { Debug::instance().clearSwitches(); }

    // Starts an update of the DOV on `port`, asked on `replyPort`, and waits for its end.
    void run(int port, int replyPort) {
        update_.setPortNum(port);
        update_.setTargetUid(dov);
        update_.setReplyPort(replyPort);
        update_.setRequesterUid(requester);
        ASSERT_EQ(1, update_.startUpdate());
        ASSERT_TRUE(waitUntilIdle(update_));
    }
    std::vector<sim::RecordingQueue::Sent> sent() const { return queue_.sent; }

    sim::ScopedIdentity identity_{self};
    sim::RecordingQueue queue_;
    StepLog log_;
    RecordingModule module_{log_};
    RecordingThreads threads_{log_};
    DovUpdate update_{module_, threads_};
};

TEST_F(DovUpdateTest, EachPortIsUpgradedOverItsOwnNodeWhileItsSlaveIsStopped) {
    for (const auto& [port, node] : {std::pair{1, "/dev/dlout0"}, std::pair{12, "/dev/dlout11"},
                                     std::pair{16, "/dev/dlout15"}}) {
        EXPECT_EQ(node, DovUpdate::devicePath(port));
        EXPECT_EQ(UpdateModule::SUCCESS, update_.writeDOVFileToDOV(port));
    }
    const Steps expected{"cancel 1", updateStep(1), "start 1",      "cancel 12", updateStep(12),
                         "start 12", "cancel 16",   updateStep(16), "start 16"};
    EXPECT_EQ(expected, log_.steps());
}

// After the module the DOV is greeted on its port (unless the image path was
// refused), then the requester gets the module's code on its own port.
TEST_F(DovUpdateTest, TheModulesCodeIsRepliedAfterTheGreeting) {
    const struct {
        int code;
        bool greeted;
    } cases[] = {
        {UpdateModule::SUCCESS, true},           {UpdateModule::INVALID_DEVICE, true},
        {UpdateModule::INVALID_PATHNAME, false}, {UpdateModule::TRANSMISSION_FAILED, true},
        {UpdateModule::UNKNOWN_ERROR, true},
    };
    for (const auto& c : cases) {
        queue_.sent.clear();
        module_.code = c.code;
        run(3, 121);
        std::vector<sim::RecordingQueue::Sent> expected;
        if (c.greeted) expected = {{3, echo(3)}, {3, PING}};
        expected.push_back({121, reply(static_cast<std::uint32_t>(c.code))});
        const std::vector<sim::RecordingQueue::Sent> got = sent();
        ASSERT_EQ(expected.size(), got.size()) << c.code;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(expected[i].port, got[i].port) << c.code << " message " << i;
            EXPECT_EQ(expected[i].bytes, got[i].bytes) << c.code << " message " << i;
        }
    }
}

TEST_F(DovUpdateTest, ASlaveThatCannotBeStoppedAbortsTheUpgradeWithUnknownError) {
    threads_.cancelled = 3;
    run(2, 1);
    EXPECT_EQ(Steps{"cancel 2"}, log_.steps()) << "no upgrade, no restart";
    ASSERT_EQ(1u, sent().size());
    EXPECT_EQ(1, sent()[0].port);
    EXPECT_EQ(reply(UpdateModule::UNKNOWN_ERROR), sent()[0].bytes);
}

TEST_F(DovUpdateTest, ASlaveThatCannotBeRestartedLeavesTheDovUngreetedAndRepliesTheCode) {
    threads_.started = 0;
    module_.code = UpdateModule::SUCCESS;
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    testing::internal::CaptureStdout();
    run(2, 121);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ((Steps{"cancel 2", updateStep(2), "start 2"}), log_.steps());
    ASSERT_EQ(1u, sent().size());
    EXPECT_EQ(reply(UpdateModule::SUCCESS), sent()[0].bytes);
    EXPECT_NE(std::string::npos, out.find("DovUpdate::writeDOVFileToDOV  -  failed to Re-Start "
                                          "thread on slave port (/dev/dlout1)."))
        << out;
}

// While one runs, a second start is refused and nothing given meanwhile
// reaches the running one.
TEST_F(DovUpdateTest, ARequestWhileOneRunsIsRefusedAndChangesNothingOfIt) {
    std::mutex lock;
    std::condition_variable changed;
    bool inModule = false;
    bool release = false;
    module_.during = [&] {
        std::unique_lock<std::mutex> hold(lock);
        inModule = true;
        changed.notify_all();
        changed.wait_for(hold, ANSWER, [&] { return release; });
    };
    update_.setPortNum(2);
    update_.setTargetUid(dov);
    update_.setReplyPort(121);
    update_.setRequesterUid(requester);
    ASSERT_EQ(1, update_.startUpdate());
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, ANSWER, [&] { return inModule; }));
    }
    EXPECT_TRUE(update_.isUpdating());
    update_.setPortNum(4);
    update_.setTargetUid(sim::testUid(UID::DOV, 4));
    update_.setReplyPort(1);
    update_.setRequesterUid(sim::testUid(UID::MSA, 4));
    EXPECT_EQ(0, update_.startUpdate());
    {
        const std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(waitUntilIdle(update_));

    EXPECT_EQ((Steps{"cancel 2", updateStep(2), "start 2"}), log_.steps());
    ASSERT_EQ(3u, sent().size());
    EXPECT_EQ(2, sent()[0].port);
    EXPECT_EQ(121, sent()[2].port);
    EXPECT_EQ(reply(UpdateModule::SUCCESS), sent()[2].bytes);
}

// The slave of the port, under the communications controller: stopped with
// its node closed while the module runs, so the module can open the node;
// answering the DOV again afterwards, with the greeting in its queue.
TEST(DovUpdateOverTheLink, TheSlaveGivesUpItsNodeForTheUpgradeAndServesTheDovAfter) {
    sim::ScopedIdentity identity{self};
    sim::Board board{2, 0};
    CommsController controller{PortMap(2, 0)};
    sim::ScopedInstall<OutboundQueue> outbound{controller};
    ControllerPortThreads threads{controller};
    StepLog log;
    RecordingModule module{log};
    int opensDuring = -1;
    bool nodeFree = false;
    module.during = [&] {
        opensDuring = board.cable(2).openNodes();
        const platform::UniqueFd node(platform::open("/dev/dlout1", O_RDWR));
        nodeFree = node.valid();
    };
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, controller.startThread(2));
    sim::FakeDov station(board.cable(2));
    EXPECT_EQ(peer::ackFrame(1, 0x04), station.poll(1, ANSWER).value_or(Bytes{}));

    DovUpdate update{module, threads};
    update.setPortNum(2);
    update.setTargetUid(dov);
    update.setReplyPort(1);
    update.setRequesterUid(requester);
    ASSERT_EQ(1, update.startUpdate());
    ASSERT_TRUE(waitUntilIdle(update));

    EXPECT_EQ(0, opensDuring) << "the slave closed its node";
    EXPECT_TRUE(nodeFree);
    Bytes greeting[2];
    std::uint8_t sequence = 1;
    for (Bytes& packet : greeting) {
        for (int polls = 0; polls < 100 && packet.empty(); ++polls) {
            BDTPTransport::incrementSequence(sequence);
            const std::optional<peer::Frame> frame =
                peer::decode(station.poll(sequence, ANSWER).value_or(Bytes{}));
            ASSERT_TRUE(frame) << "the slave answers the station again";
            if (frame->type() == peer::DATA) packet = frame->body;
        }
    }
    EXPECT_EQ(echo(2), greeting[0]);
    EXPECT_EQ(PING, greeting[1]);

    std::uint8_t queued[BDTPTransport::FRAME_SIZE];
    const int length = controller.inport(1).slave().transmitQueue().popBuffer(queued);
    EXPECT_EQ(reply(UpdateModule::SUCCESS), Bytes(queued, queued + length))
        << "the reply waits for port 1's station";
    controller.shutdownComms();
    testing::internal::GetCapturedStdout();
}

// The whole of it on a running port: the slave stopped, the real module
// sending the image to the DOV over the port's node, the slave started
// again, and the DOV, still polling, greeted with echo and ping and handed
// the reply, which is for a requester behind the same port.
TEST(DovUpdateOverTheLink, TheImageReachesTheDovAndItsPortServesItAgainWithTheGreetingAndTheReply) {
    const UID unit(update_test::UNIT_UID.data());
    sim::ScopedIdentity identity{unit};
    sim::Board board{1, 0};
    sim::TempBoardRoot root;
    const Bytes image = update_test::dovImage(1000).bytes();
    root.writeFile(DovUpdate::IMAGE_PATH, std::string(image.begin(), image.end()));
    CommsController controller{PortMap(1, 0)};
    sim::ScopedInstall<OutboundQueue> outbound{controller};
    ControllerPortThreads threads{controller};
    DefaultUpdateModule module;
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, controller.startThread(1));
    sim::UpdatingDov::Script script;
    script.uid = update_test::DOV_UID;
    sim::UpdatingDov station(board.cable(1), script);

    DovUpdate update{module, threads};
    update.setPortNum(1);
    update.setTargetUid(dov);
    update.setReplyPort(1);
    update.setRequesterUid(requester);
    ASSERT_EQ(1, update.startUpdate());
    ASSERT_TRUE(waitUntilIdle(update));

    const std::vector<sim::UpdatingDov::Sector> sectors = station.sectors();
    ASSERT_EQ(8u, sectors.size());
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        EXPECT_EQ(update_test::sectorOf(image, 128 * i), sectors[i].data) << i;
    }
    const Bytes answer = peer::wire(SoftwareUpgradeKel(requester, UpdateModule::SUCCESS, dov));
    // The unit's data packets that reached the DOV, oldest first.
    auto received = [&station] {
        std::vector<Bytes> bodies;
        for (const peer::Frame& frame : station.received()) bodies.push_back(frame.body);
        return bodies;
    };
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    std::vector<Bytes> got = received();
    while (std::find(got.begin(), got.end(), answer) == got.end() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        got = received();
    }
    const auto replied = std::find(got.begin(), got.end(), answer);
    ASSERT_NE(got.end(), replied) << "the reply reaches the DOV's port";
    ASSERT_GE(replied - got.begin(), 2);
    Bytes greeting = echo(1);
    unit.getBytes(greeting.data() + 4);
    EXPECT_EQ(greeting, *(replied - 2));
    EXPECT_EQ(PING, *(replied - 1));
    controller.shutdownComms();
    testing::internal::GetCapturedStdout();
}

}  // namespace
