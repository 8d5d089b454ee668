/*
 * Sends a START_UPGRADE aimed at the unit itself through the handling, with shell scripts in place
 * of the flash and reboot programs. The scripts and the outbound queue append to one event log, so
 * a test can compare program runs and replies as a single ordered list. The pause passes on the
 * fake clock, while the scripts and the programmer's time limit take real time. A script has to be
 * written before the message is processed, and a test that runs several upgrades removes the log
 * between them.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <thread>

#include "UpgradeFixture.h"

namespace upgradetest {
namespace {

using namespace std::chrono_literals;

class SelfUpgrade : public UpgradeTest {
protected:
    void SetUp() override {
        UpgradeTest::SetUp();
        // A reboot that succeeds is the default; a test that needs another outcome writes the
        // program again before it sends the request.
        standIn(UpgradeHandlingKel::REBOOT_PROGRAM, "exit 0");
    }
    std::string flashRun() const {
        return "ran " + root_.path() + UpgradeHandlingKel::FLASH_PROGRAM + " " + root_.path() +
               UpgradeHandlingKel::UPLOAD_FOLDER;
    }
    // The trailing space belongs to the line: the script echoes `$0 $*` inside quotes, and the
    // reboot gets no arguments.
    std::string rebootRun() const {
        return "ran " + root_.path() + UpgradeHandlingKel::REBOOT_PROGRAM + " ";
    }
};

// The reply's purpose, and when it was queued on the fake clock.
std::string queued(int purpose, int ms) {
    // 77 is 0x4D, the message's type byte, which LoggedQueue prints in decimal.
    return "queued type 77 purpose " + std::to_string(purpose) + " at " + std::to_string(ms) +
           " ms";
}

// Success is replied at once, then the pause, then the reboot; a failure is
// replied after the pause, and the unit runs on. Programmed is only what the
// programmer says it programmed, by an exit of its own.
TEST_F(SelfUpgrade, TheProgrammersOutcomeDecidesTheReplyAndTheReboot) {
    // Exit statuses 0, 5 and 10 count as programmed. Any other end in the table, be it another
    // status, a signal or a program that cannot be run, counts as failed.
    const struct {
        const char* what;
        const char* script;  // the programmer's end; null: there is none
        bool programmed;
        const char* line;
    } cases[] = {
        {"kernel and ramdisk", "exit 0", true,
         "SoftwareUpgradeKel::process  -  Both Kernel and Ramdisk have been programmed "
         "successfully"},
        {"ramdisk", "exit 5", true,
         "SoftwareUpgradeKel::process  -  Ramdisk has been programmed successfully"},
        {"kernel", "exit 10", true,
         "SoftwareUpgradeKel::process  -  Kernel has been programmed successfully"},
        {"failed", "exit 1", false, "SoftwareUpgradeKel::process  -  upgrade FAILED!:: 0x1"},
        {"other status", "exit 4", false, "SoftwareUpgradeKel::process  -  upgrade FAILED!:: 0x4"},
        {"killed", "kill -KILL $$", false, "upgrade FAILED!:: /bin/flash was ended by signal 9"},
        {"missing", nullptr, false,
         "upgrade FAILED!:: /bin/flash could not be run: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripts and queue only append, so the lines of the case before would otherwise stand
        // ahead of this one's.
        std::remove(eventLog().c_str());
        // Without this the "missing" case would still find the script that the "killed" case left
        // behind.
        std::remove((root_.path() + UpgradeHandlingKel::FLASH_PROGRAM).c_str());
        if (c.script != nullptr) standIn(UpgradeHandlingKel::FLASH_PROGRAM, c.script);
        // The fake clock runs on from case to case, so times are taken relative to this start. The
        // first case starts at 0 and replies at 0; the fourth starts at 6000 after three pauses,
        // and its failure is queued at 8000.
        const auto start =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now()).count();

        testing::internal::CaptureStdout();
        ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, self));
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_NE(std::string::npos, out.find(c.line)) << out;
        // Both outcomes pause for 2000 ms; they differ in whether the reply comes before or after
        // it.
        EXPECT_EQ(
            2000,
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now()).count() - start);
        Calls expected;
        // The run line is written by the script itself, so a missing program leaves none.
        if (c.script != nullptr) expected.push_back(flashRun());
        if (c.programmed) {
            expected.push_back(queued(SoftwareUpgrade::SUCCESS, static_cast<int>(start)));
            expected.push_back(rebootRun());
        } else {
            expected.push_back(
                queued(SoftwareUpgrade::UNKNOWN_ERROR, static_cast<int>(start) + 2000));
            EXPECT_NE(std::string::npos,
                      out.find("SoftwareUpgradeKel::process  -  cannot reboot: upgrade failed"));
        }
        // Comparing the whole list also proves the order, and that no reboot ran after a failure.
        EXPECT_EQ(expected, events());
        const std::vector<LoggedQueue::Sent> sent = takeSent();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(121, sent[0].port);
        EXPECT_EQ(
            reply(msa, c.programmed ? SoftwareUpgrade::SUCCESS : SoftwareUpgrade::UNKNOWN_ERROR,
                  self),
            sent[0].bytes);
    }
}

TEST_F(SelfUpgrade, AProgrammerThatHangsIsKilledAtItsLimitAndTheUpgradeFails) {
    // With `exec` the sleep takes the shell's place, so killing the started process ends the sleep
    // and leaves no child behind.
    standIn(UpgradeHandlingKel::FLASH_PROGRAM, "exec sleep 30");
    // The installed handling has the long LIMIT, so this second one is called directly with the
    // prepared request. Its reply still goes through the fixture's queue.
    UpgradeHandlingKel shortLimit(dov_, cip_, 300ms, LIMIT);
    SoftwareUpgradeKel request(self, SoftwareUpgrade::START_UPGRADE, self);
    request.setUids(self, msa);
    request.setPort(121);

    testing::internal::CaptureStdout();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(1, shortLimit.process(request));
    const auto took = std::chrono::steady_clock::now() - began;
    const std::string out = testing::internal::GetCapturedStdout();

    // Well under the script's 30 s, so passing means the programmer was ended early.
    EXPECT_LT(took, 10s);
    EXPECT_NE(std::string::npos,
              out.find("upgrade FAILED!:: /bin/flash did not end within 300 ms and was killed"))
        << out;
    // The 300 ms were real time and do not show on the fake clock: the reply stands at 2000, the
    // pause alone.
    EXPECT_EQ((Calls{flashRun(), queued(SoftwareUpgrade::UNKNOWN_ERROR, 2000)}), events());
}

// The unit is upgraded when the target is the message's destination, whatever
// the type says; the unit's own UID under another destination is no such request.
TEST_F(SelfUpgrade, TheTargetIsThisUnitWhenItIsTheDestination) {
    standIn(UpgradeHandlingKel::FLASH_PROGRAM, "exit 0");
    const UID thisUnit(UID::THIS_UNIT);
    const UID dovTyped = dovA;
    // Each UID serves as both target and destination. The last is a DOV cabled to port 1, yet it
    // must not reach the DOV update.
    for (const UID& destination : {self, thisUnit, dovTyped}) {
        std::remove(eventLog().c_str());
        ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, destination, destination));
        EXPECT_EQ(reply(msa, SoftwareUpgrade::SUCCESS, destination), takeSent().at(0).bytes);
        EXPECT_EQ(rebootRun(), events().back()) << destination;
    }
    EXPECT_TRUE(dov_.calls.empty());

    std::remove(eventLog().c_str());
    // Here the target is the unit's own UID but the destination is another, so the request is
    // refused and the reply is the only event.
    ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, self, thisUnit));
    EXPECT_EQ(reply(msa, SoftwareUpgrade::INVALID_DEVICE, self), takeSent().at(0).bytes);
    EXPECT_TRUE(events().size() == 1 && events()[0].find("queued") == 0) << "nothing run";
}

// A stop cancels the thread that processes messages: the programmer, the
// reply, the pause and the reboot are not ended half way but waited for.
TEST_F(SelfUpgrade, AStopWaitsForTheProgrammerAndTheRebootAfterIt) {
    const std::string gate = root_.path() + "/gate";
    // The script waits for the gate file, but gives up after 1200 rounds of 0.05 s, about a
    // minute, so that a failed test cannot leave it running for good.
    standIn(UpgradeHandlingKel::FLASH_PROGRAM,
            "i=0\nwhile [ ! -e " + gate +
                " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\nexit 0");
    pthread_t thread{};
    ASSERT_EQ(0, pthread_create(
                     &thread, nullptr,
                     [](void*) -> void* {
                         receive(msa, 121, SoftwareUpgrade::START_UPGRADE, self);
                         return nullptr;
                     },
                     nullptr));
    const auto deadline = std::chrono::steady_clock::now() + LIMIT;
    // The first log line shows that the programmer has started, so the cancel below arrives while
    // the thread is waiting for it.
    while (events().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Calls{flashRun()}, events()) << "the programmer runs";
    // This only requests the cancellation; the thread may still be at work until the join returns.
    EXPECT_EQ(0, pthread_cancel(thread));
    std::ofstream(gate).put('\n');
    ASSERT_EQ(0, pthread_join(thread, nullptr));
    // The reply and the reboot both come after the cancel was requested, so their lines show that
    // the sequence ran to its end.
    EXPECT_EQ((Calls{flashRun(), queued(SoftwareUpgrade::SUCCESS, 0), rebootRun()}), events());
}

TEST_F(SelfUpgrade, ARebootThatFailsIsALine) {
    standIn(UpgradeHandlingKel::FLASH_PROGRAM, "exit 0");
    standIn(UpgradeHandlingKel::REBOOT_PROGRAM, "exit 3");
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, self));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("SoftwareUpgradeKel::process  -  reboot: /sbin/reboot exited with status 3"))
        << out;
    // The success was queued before the reboot was tried, so the reboot's failure can only be
    // logged.
    EXPECT_EQ(1u, takeSent().size()) << "the success stays the only reply";
}

}  // namespace
}  // namespace upgradetest
