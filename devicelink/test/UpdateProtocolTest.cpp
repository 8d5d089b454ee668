/*
 * Runs the unit's side of a DOV image update over a simulated cable and compares the frames,
 * result codes and printed lines with what each case expects. The UpdateModuleRun tests go through
 * DefaultUpdateModule with an image file, on a second thread, while the scripted DOV at the far
 * end answers, pings or falls silent. The StateMachines tests drive PreUpdateStateMachine and
 * UpdateStateMachine directly on a socket they own. Time limits are reached by moving a fake
 * clock, so such a test first waits in real time until the DOV has come to a known point and then
 * advances the clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/DefaultUpdateModule.h"
#include "devicelink/PreUpdateStateMachine.h"
#include "devicelink/UpdateStateMachine.h"
#include "platform/Clock.h"
#include "sim/board/Board.h"
#include "sim/board/UpdatingDov.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/devicelink/UpdateFixtures.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

using namespace update_test;
using sim::UpdatingDov;

// How long the DOV's part may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 10s;
// How long the DOV waits for the unit's answer to one frame.
constexpr auto DOV_ANSWER = 250ms;

// The starting script: a DOV that goes by DOV_UID and otherwise keeps the Script defaults. A test
// then changes just the fields it is about.
UpdatingDov::Script script() {
    UpdatingDov::Script s;
    s.uid = DOV_UID;
    return s;
}

// The unit's side on DOV port 1 and the DOV at the cable's far end, with time
// standing still unless a test moves it.
class UpdateProtocol : public ::testing::Test {
protected:
    // Member order matters: cable_ refers into board_ and scoped_ refers to clock_, so each is
    // built after what it uses and destroyed before it.
    sim::Board board_{1, 1};
    sim::Cable& cable_ = board_.cable(1);
    sim::TempBoardRoot root_;
    sim::FakeClock clock_;
    platform::ScopedClock scoped_{clock_};
};

// The module against the DOV, with the image written to the upload folder.
class UpdateModuleRun : public UpdateProtocol {
protected:
    // Image and DOV must both be in place before update() is called, since the module opens the
    // file by its path and the DOV has to answer its first ping.
    void start(const UpdatingDov::Script& s, const Bytes& image) {
        root_.writeFile(IMAGE, std::string(image.begin(), image.end()));
        dov_ = std::make_unique<UpdatingDov>(cable_, s, DOV_ANSWER);
    }
    // Runs on a thread of its own so that the test can move the clock and watch the DOV while the
    // module blocks. A future from std::async waits in its destructor, so the call has returned by
    // the time the future is gone.
    std::future<int> update() {
        return std::async(std::launch::async, [] {
            DefaultUpdateModule module;
            return module.update(DEVICE, IMAGE, UNIT_UID.data());
        });
    }
    std::string imagePath() const { return root_.path() + IMAGE; }

    // Belongs to the derived fixture and is therefore destroyed before the cable_ it is attached
    // to.
    std::unique_ptr<UpdatingDov> dov_;
};

TEST_F(UpdateModuleRun, TheImageGoesOverSectorBySectorWithAPingOnTheWayAnswered) {
    const Bytes image = dovImage(1000).bytes();
    start(script(), image);
    dov_->onData([this](const sim::peer::Frame& frame) {
        // A sector's payload has 0x12 at index 4 and the sector number at index 6. The size is
        // tested first because the transfer complete payload has just five bytes. Pinging while
        // sector 1 is being handled puts the unit's echo right after that sector.
        const Bytes p = frame.payload();
        if (frame.command() == sim::dovupdate::TRANSFER && p.size() > 6 && p[4] == 0x12 &&
            p[6] == 1)
            dov_->sendPing();
    });
    testing::internal::CaptureStdout();
    // get() returns once the update thread is through, so all its output is in the capture before
    // that is read.
    EXPECT_EQ(UpdateModule::SUCCESS, update().get());
    const std::string printed = testing::internal::GetCapturedStdout();

    // Ping, upgrade request, eight sectors, transfer complete, and the echo
    // to the DOV's ping; all from addresses 70 70. The echo to the DOV's ping
    // after the end may go out before the link closes.
    const std::vector<sim::peer::Frame> received = dov_->received();
    ASSERT_LE(12u, received.size());
    ASSERT_GE(13u, received.size());
    if (received.size() == 13) {
        EXPECT_EQ(0x71, received[12].command());
    }
    for (const sim::peer::Frame& frame : received) {
        EXPECT_EQ(0x00, frame.type());
        EXPECT_EQ(0x70, frame.body[0]);
        EXPECT_EQ(0x70, frame.body[1]);
    }
    EXPECT_EQ((Bytes{0x70, 0x70, 0x01, 0x70}), received[0].body);
    // The module was given the unit's UID alone, so DOV_UID at the front of the request shows that
    // it was taken from the echo.
    Bytes request = DOV_UID;
    request.insert(request.end(), UNIT_UID.begin(), UNIT_UID.end());
    request.push_back(0x12);
    EXPECT_EQ(0x45, received[1].command());
    EXPECT_EQ(request, received[1].payload());
    // 1000 bytes make seven full sectors, 896 bytes, and an eighth that starts at 896 with 104
    // image bytes left.
    for (int s = 0; s < 8; ++s) {
        Bytes data = {1, 0, 0, 0x83, 0x12, 0, static_cast<std::uint8_t>(s)};
        const Bytes sector = sectorOf(image, 128 * static_cast<std::size_t>(s));
        data.insert(data.end(), sector.begin(), sector.end());
        // Sectors 0 and 1 sit at 2 and 3, the echo at 4 and sectors 2 to 7 at 5 to 10, which
        // leaves 11 for transfer complete.
        const std::size_t at = s < 2 ? 2 + s : 3 + s;  // the echo after sector 1
        EXPECT_EQ(0x06, received[at].command());
        EXPECT_EQ(data, received[at].payload()) << "sector " << s;
    }
    EXPECT_EQ(0x71, received[4].command());
    Bytes echo = UNIT_UID;
    echo.push_back(1);
    EXPECT_EQ(echo, received[4].payload());
    EXPECT_EQ((Bytes{1, 0, 0, 1, 0x14}), received[11].payload());
    EXPECT_EQ(8u, dov_->sectors().size());

    EXPECT_NE(std::string::npos,
              printed.find("Retrieved destination UID: " + text(uid(DOV_UID).toString()) + "\n\n"));
    EXPECT_NE(std::string::npos, printed.find("current sector 7\n"));
    EXPECT_NE(std::string::npos, printed.find("Transfer complete. Resetting remote device...\n"));
    // The module has closed its end of the link by the time update returns.
    EXPECT_EQ(0, cable_.openNodes());
}

TEST_F(UpdateModuleRun, SilenceAtAnyStepFailsTheTransmissionOnceItsTimeIsUp) {
    struct Case {
        const char* name;
        UpdatingDov::Silence silence;
        // Sectors that have reached the DOV when the update fails: none before the transfer, two
        // at silentAfterSectors, all eight of the 1000-byte image at the end.
        std::size_t sectors;
    };
    const Case cases[] = {
        {"no echo", UpdatingDov::Silence::ECHO, 0},
        {"no reply to the upgrade request", UpdatingDov::Silence::FIRST_REQUEST, 0},
        {"no request after two sectors", UpdatingDov::Silence::MID_TRANSFER, 2},
        {"nothing after transfer complete", UpdatingDov::Silence::END, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdatingDov::Script s = script();
        s.silence = c.silence;
        s.silentAfterSectors = 2;
        start(s, dovImage(1000).bytes());
        std::future<int> result = update();
        // The DOV has to be silent before the clock moves; time passing earlier could run out a
        // wait whose answer was still on its way.
        ASSERT_TRUE(dov_->waitUntilSilent(ANSWER));
        // It waits while the clock stands.
        EXPECT_EQ(std::future_status::timeout, result.wait_for(50ms));
        ASSERT_TRUE(finishWithTimePassing(result, clock_));
        EXPECT_EQ(UpdateModule::TRANSMISSION_FAILED, result.get());
        EXPECT_EQ(c.sectors, dov_->sectors().size());
        // make_unique in start builds the new DOV before the assignment destroys the old one, so
        // without this reset two of them would share the cable for a moment.
        dov_.reset();
    }
}

TEST_F(UpdateModuleRun, PingsDoNotStandInForSectorRequests) {
    UpdatingDov::Script s = script();
    s.silence = UpdatingDov::Silence::MID_TRANSFER;
    s.silentAfterSectors = 2;
    start(s, dovImage(1000).bytes());
    std::future<int> result = update();
    ASSERT_TRUE(dov_->waitUntilSilent(ANSWER));
    // Two steps of 6 s suit a limit above 6 s and no higher than 12 s. The first ping is echoed
    // and leaves the update running; the second finds it out of time, which would not be so if the
    // first had restarted the wait for a request.
    clock_.advance(6s);
    dov_->sendPing();
    // The echo proves that the first ping was handled at 6 s. Without this wait the clock could
    // stand at 12 s before the unit had seen it.
    ASSERT_TRUE(dov_->waitForEchoes(1, ANSWER));
    EXPECT_EQ(std::future_status::timeout, result.wait_for(50ms));
    // Six seconds since the last packet, twelve since the last request.
    clock_.advance(6s);
    dov_->sendPing();
    ASSERT_EQ(std::future_status::ready, result.wait_for(ANSWER));
    EXPECT_EQ(UpdateModule::TRANSMISSION_FAILED, result.get());
}

TEST_F(UpdateModuleRun, TheImageMustStayReadableToTheEnd) {
    struct Case {
        const char* name;
        // Done when the unit's data packet with this command code and, for a
        // sector, this number reaches the DOV.
        int command;
        int sector;
        std::function<void(const std::string&)> change;
        int code;
    };
    // Sector 1 ends at byte 256, so cutting the file to 200 once that sector has arrived leaves
    // nothing for sector 2 and the transfer breaks off. The ping goes out after the file was
    // checked but before it is opened for sending, so removing it then gives the other code.
    const Case cases[] = {
        {"removed once checked", 0x70, 0,
         [](const std::string& path) { std::filesystem::remove(path); },
         UpdateModule::FAILED_TO_OPEN_UPDATE_FILE},
        {"cut short during the transfer", 0x06, 1,
         [](const std::string& path) { std::filesystem::resize_file(path, 200); },
         UpdateModule::TRANSMISSION_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(script(), dovImage(1000).bytes());
        const std::string path = imagePath();
        dov_->onData([&c, path](const sim::peer::Frame& frame) {
            const Bytes p = frame.payload();
            // For 0x70 the command is enough and the number is ignored. For 0x06 the sub-type and
            // the number must match too, and the size test keeps p[6] within the payload.
            const bool sector =
                c.command != 0x06 || (p.size() > 6 && p[4] == 0x12 && p[6] == c.sector);
            if (frame.command() == c.command && sector) c.change(path);
        });
        std::future<int> result = update();
        ASSERT_EQ(std::future_status::ready, result.wait_for(ANSWER));
        EXPECT_EQ(c.code, result.get());
        dov_.reset();
    }
}

// The state machines on a socket of the test's own, which stays open after
// them; a new one for each DOV, as the sequence numbers start afresh.
using StateMachines = UpdateProtocol;

TEST_F(StateMachines, SectorRequestsRepeatTheLastOrAskForTheNext) {
    const Bytes pattern = dovImage(1000).bytes();
    struct Case {
        const char* name;
        std::size_t size;
        // Overrides for the DOV's requests, counted from 0: {1, 0} makes its second request ask
        // for sector 0 again. Later requests count on from the overridden one, so {0, 5} leads to
        // 5, 6 and 7.
        std::map<int, int> requests;
        UpdatingDov::End end;
        bool succeeds;
        // Each sector received: its number and the image offset of its bytes.
        std::vector<std::pair<int, std::size_t>> sectors;
        int transferCompletes;
    };
    // The first request sets the number that image offset 0 goes by. From then on the unit accepts
    // the number it sent last or the one after it: having sent 0 and 1 it refuses 3, and having
    // sent 0, 1 and 2 it refuses 1.
    const Case cases[] = {
        {"in order, the last sector filled up",
         300,
         {},
         UpdatingDov::End::PING,
         true,
         {{0, 0}, {1, 128}, {2, 256}},
         1},
        {"a repeated request gets the same bytes",
         300,
         {{1, 0}},
         UpdatingDov::End::PING,
         true,
         {{0, 0}, {0, 0}, {1, 128}, {2, 256}},
         1},
        {"the first request names any number",
         300,
         {{0, 5}},
         UpdatingDov::End::PING,
         true,
         {{5, 0}, {6, 128}, {7, 256}},
         1},
        {"a request after the end gets the end again",
         300,
         {},
         UpdatingDov::End::REQUEST,
         true,
         {{0, 0}, {1, 128}, {2, 256}},
         2},
        {"skipping ahead fails",
         1000,
         {{2, 3}},
         UpdatingDov::End::PING,
         false,
         {{0, 0}, {1, 128}},
         0},
        {"going back fails",
         1000,
         {{3, 1}},
         UpdatingDov::End::PING,
         false,
         {{0, 0}, {1, 128}, {2, 256}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each image is a prefix of the same pattern, so 300 bytes give sectors at offsets 0, 128
        // and 256.
        const Bytes image(pattern.begin(), pattern.begin() + static_cast<long>(c.size));
        UpdatingDov::Script s = script();
        s.requests = c.requests;
        s.end = c.end;
        DezeduSocket socket(DEVICE, uid(UNIT_UID));
        UpdatingDov dov(cable_, s, DOV_ANSWER);
        ByteArrayInputStream in(image.data(), static_cast<int>(image.size()));
        UpdateStateMachine machine(in, socket, uid(UNIT_UID), uid(DOV_UID));
        const std::string outcome = thrown([&] { machine.performUpdate(); });
        EXPECT_EQ(c.succeeds ? "nothing thrown"
                             : "IoException {message: UpdateStateMachine::performUpdate}",
                  outcome);
        // performUpdate may return before the DOV has counted the last frame. This wait allows for
        // a count that is still too low; the exact comparison at the end of the loop catches one
        // too many.
        ASSERT_TRUE(dov.waitForTransferCompletes(c.transferCompletes, ANSWER));
        const std::vector<UpdatingDov::Sector> got = dov.sectors();
        ASSERT_EQ(c.sectors.size(), got.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.sectors[i].first, got[i].number) << i;
            EXPECT_EQ(sectorOf(image, c.sectors[i].second), got[i].data) << i;
        }
        EXPECT_EQ(c.transferCompletes, dov.transferCompletes());
    }
}

TEST_F(StateMachines, TheEchoNamesTheDovByItsFirstEightBytes) {
    Bytes longer = DOV_UID;
    longer.insert(longer.end(), {9, 9, 9});
    Bytes malformed = DOV_UID;
    malformed[0] = 0;
    struct Case {
        const char* name;
        Bytes uid;
        std::string outcome;
    };
    // Nine bytes or more name the DOV, and the extra 9, 9, 9 leaves the resulting UID unchanged.
    // One byte fewer, or a first byte of 0, is refused.
    const Case cases[] = {
        {"nine bytes", DOV_UID, "nothing thrown"},
        {"twelve bytes", longer, "nothing thrown"},
        {"eight bytes", Bytes(DOV_UID.begin(), DOV_UID.end() - 1),
         "IoException {message: PreUpdateStateMachine::getDestinationUid}"},
        {"a malformed identifier", malformed,
         "IoException {message: PreUpdateStateMachine::getDestinationUid}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdatingDov::Script s = script();
        s.uid = c.uid;
        DezeduSocket socket(DEVICE, uid(UNIT_UID));
        UpdatingDov dov(cable_, s, DOV_ANSWER);
        PreUpdateStateMachine machine(socket, uid(UNIT_UID));
        HalvernUid found;
        EXPECT_EQ(c.outcome, thrown([&] { machine.getDestinationUid(found); }));
        // After a failure the caller's object must still equal a default HalvernUid, so nothing of
        // a refused answer is left in it.
        const HalvernUid expected = c.outcome == "nothing thrown" ? uid(DOV_UID) : HalvernUid();
        EXPECT_TRUE(found.equals(&expected));
    }
}

}  // namespace
