/*
 * Checks what each purpose and target of a SoftwareUpgrade leads to when the target is not the
 * message's destination. A test sends messages with `receive` and then looks at the queue and the
 * recorded updater calls: a request ends either in one reply or in an updater being started.
 * `takeSent` empties the queue, so each round of a loop sees just its own messages, whereas the
 * recorded calls pile up until a test clears them.
 */
#include <gtest/gtest.h>

#include "UpgradeFixture.h"
#include "sim/fixtures/dezedu/TestUid.h"

namespace upgradetest {
namespace {

// The one reply queued, on its port; empty (and a failure) otherwise.
Bytes onlyReply(const std::vector<LoggedQueue::Sent>& sent, int port) {
    // The size is tested first, so `sent[0]` is not touched when nothing was queued.
    if (sent.size() != 1 || sent[0].port != port) {
        ADD_FAILURE() << sent.size() << " messages queued";
        return {};
    }
    return sent[0].bytes;
}

using UpgradeHandling = UpgradeTest;

TEST_F(UpgradeHandling, TheReplyIsASoftwareUpgradeToTheRequesterOnItsArrivalPort) {
    ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::UPGRADE_ENDED, dovA));
    const Bytes bytes = onlyReply(takeSent(), 121);
    // 4 header bytes, 8 for the destination, 8 for the source, 1 for the purpose and 8 for the
    // target make 29.
    ASSERT_EQ(29u, bytes.size());
    // The third byte counts what follows it: 29 - 3 = 26.
    const Bytes header{0x60, 0x60, 26, 0x4D};
    EXPECT_EQ(header, Bytes(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(msa, UID(bytes.data() + 4)) << "to the requester";
    EXPECT_EQ(self, UID(bytes.data() + 12)) << "from the unit";
    EXPECT_EQ(SoftwareUpgrade::UNKNOWN_ERROR, bytes[20]);
    EXPECT_EQ(dovA, UID(bytes.data() + 21)) << "about the target asked for";

    // A second request from another device on another port shows that both addressee and port
    // follow the request.
    ASSERT_EQ(1, receive(dovB, 2, SoftwareUpgrade::UPGRADE_ENDED, cipA));
    EXPECT_EQ(reply(dovB, SoftwareUpgrade::UNKNOWN_ERROR, cipA), onlyReply(takeSent(), 2));
}

// A result code is a reply: answering it would let two units answer each other for ever.
// It still gets the line of a purpose that is not a request.
TEST_F(UpgradeHandling, OnlyRequestsAreAnsweredAndOnlyStartUpgradeStartsAnything) {
    const std::string invalid = "SoftwareUpgradeKel::process  -  Invalid 'Purpose' field.\n";
    // These codes are results, and they come from another unit here; each must leave the queue
    // empty.
    for (std::uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 0x20u, 0x21u, 0x22u}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, receive(kelUp, 3, code, dovA));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(takeSent().empty()) << code;
        EXPECT_NE(std::string::npos, out.find(invalid)) << out;
        EXPECT_NE(std::string::npos, out.find("not answered")) << out;
    }
    // Purposes that are neither results nor known requests do get an answer. 9, 0x1F and 0x23 lie
    // right beside the unanswered codes 0 to 8 and 0x20 to 0x22, so they pin down where silence
    // ends.
    for (std::uint32_t purpose : {9u, 0x1Fu, 0x23u, 0x94u, 0x97u, 0xFFu}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, receive(msa, 121, purpose, dovA));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(invalid))
            << purpose;
        EXPECT_EQ(reply(msa, SoftwareUpgrade::UNKNOWN_ERROR, dovA), onlyReply(takeSent(), 121))
            << purpose;
    }
    testing::internal::CaptureStdout();
    // This purpose is recognised and has a line of its own, yet the answer is the same error as
    // for an unknown one.
    EXPECT_EQ(1, receive(msa, 121, SoftwareUpgrade::UPGRADE_ENDED, dovA));
    const std::string ended = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              ended.find("SoftwareUpgradeKel::process  -  Upgrade_Ended Packet Received.\n"))
        << ended;
    EXPECT_EQ(std::string::npos, ended.find(invalid)) << ended;
    EXPECT_EQ(reply(msa, SoftwareUpgrade::UNKNOWN_ERROR, dovA), onlyReply(takeSent(), 121));
    // Nothing cleared the records, so this covers every message sent in this test.
    EXPECT_TRUE(dov_.calls.empty());
    EXPECT_TRUE(cip_.calls.empty());
}

TEST_F(UpgradeHandling, ADovIsHandedToTheDovUpdateWithTheRequestAndNotAnsweredHere) {
    ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, dovB));
    EXPECT_TRUE(takeSent().empty());
    // Port 2 is where dovB is cabled, while 121 is where the request arrived; swapping them would
    // send the reply to the wrong place. The list is ordered, so the start must come after all
    // four settings.
    const Calls expected{call("setPortNum", 2), call("setTargetUid", dovB),
                         call("setReplyPort", 121), call("setRequesterUid", msa), "startUpdate"};
    EXPECT_EQ(expected, dov_.calls);
    EXPECT_TRUE(cip_.calls.empty());
}

TEST_F(UpgradeHandling, ACipIsUnpackedForThenHandedToTheCipUpdateWithItsName) {
    const struct {
        UID target;
        int port;
        const char* name;
    } cases[] = {
        {cipA, 129, "alpha"},
        {cipUnnamed, 130, ""},
    };
    for (const auto& c : cases) {
        // Otherwise the second case would be compared against the calls of both.
        cip_.calls.clear();
        ASSERT_EQ(1, receive(kelUp, 3, SoftwareUpgrade::START_UPGRADE, c.target));
        EXPECT_TRUE(takeSent().empty());
        // Unpacking comes first, before anything is set. For cipUnnamed the recorded name is
        // empty, even though its link's device is called "device", because it is not held as a
        // connected CIP.
        const Calls expected{"untarAndVerifyUpdateFiles",
                             std::string("setCipName ") + c.name,
                             call("setTargetUid", c.target),
                             call("setRequesterUid", kelUp),
                             call("setTargetPort", c.port),
                             call("setReplyPort", 3),
                             "startUpdate"};
        EXPECT_EQ(expected, cip_.calls);
    }
    EXPECT_TRUE(dov_.calls.empty());
}

// Each refusal is answered to the requester on its port, and starts nothing.
TEST_F(UpgradeHandling, TargetsThatCannotBeUpgradedHereAreInvalidDevices) {
    const UID unknownDov = sim::testUid(UID::DOV, 20);
    const UID unknownCip = sim::testUid(UID::CIP, 21);
    // Some of these are cabled and still refused: dovOnCipSide and cipOnDovSide sit on the wrong
    // side, and kelUp is another unit. THIS_UNIT is refused because the message's destination is
    // `self`, not that UID.
    for (const UID& target : {unknownDov, dovOnCipSide, sim::testUid(UID::EVERY_DOV, 1), unknownCip,
                              cipOnDovSide, sim::testUid(UID::BROADCAST, 5), kelUp, msa,
                              UID(UID::THIS_UNIT), sim::testUid(UID::NONE, 1)}) {
        ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, target));
        EXPECT_EQ(reply(msa, SoftwareUpgrade::INVALID_DEVICE, target), onlyReply(takeSent(), 121))
            << target;
    }
    EXPECT_TRUE(dov_.calls.empty());
    EXPECT_TRUE(cip_.calls.empty());
}

TEST_F(UpgradeHandling, AnUpgradeOfItsKindRunningRefusesTheRequestAndKeepsTheRunningOne) {
    dov_.busy = true;
    cip_.busy = true;
    for (const UID& target : {dovA, cipA}) {
        ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, target));
        EXPECT_EQ(reply(msa, SoftwareUpgrade::UNKNOWN_ERROR, target), onlyReply(takeSent(), 121))
            << target;
    }
    // `isUpdating` is not recorded, so an empty list means that the running update was asked about
    // but not altered.
    EXPECT_TRUE(dov_.calls.empty());
    EXPECT_TRUE(cip_.calls.empty()) << "not even unpacked over the running upgrade's files";

    // One of the other kind runs on.
    cip_.busy = false;
    // The DOV update is still busy here, so a CIP start that goes through shows that the two kinds
    // do not block each other.
    ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, cipA));
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ("startUpdate", cip_.calls.back());
}

TEST_F(UpgradeHandling, AnUpdateThatCannotStartIsAnsweredUnknownError) {
    dov_.started = 0;
    cip_.started = 0;
    // The port serves only to label a failure; the reply is expected on port 3, where the request
    // came in.
    for (const auto& [target, port] : {std::pair{dovA, 1}, std::pair{cipA, 129}}) {
        ASSERT_EQ(1, receive(kelUp, 3, SoftwareUpgrade::START_UPGRADE, target));
        EXPECT_EQ(reply(kelUp, SoftwareUpgrade::UNKNOWN_ERROR, target), onlyReply(takeSent(), 3))
            << port;
    }
    // The start was really attempted, so the error reply stems from its scripted 0 and not from an
    // earlier refusal.
    EXPECT_EQ("startUpdate", dov_.calls.back());
    EXPECT_EQ("startUpdate", cip_.calls.back());
}

TEST_F(UpgradeHandling, ACipArchiveThatCannotBeUnpackedIsAnInvalidUpdateFile) {
    cip_.unpacked = 0;
    ASSERT_EQ(1, receive(msa, 121, SoftwareUpgrade::START_UPGRADE, cipA));
    EXPECT_EQ(reply(msa, SoftwareUpgrade::INVALID_UPDATE_FILE, cipA), onlyReply(takeSent(), 121));
    // Nothing is set and nothing started once unpacking has failed.
    EXPECT_EQ(Calls{"untarAndVerifyUpdateFiles"}, cip_.calls);
}

}  // namespace
}  // namespace upgradetest
