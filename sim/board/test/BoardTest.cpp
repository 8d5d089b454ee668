/*
 * Checks the simulated board through the same device nodes and platform calls that the firmware
 * uses. The LinkNode tests hold the unit's end of one data link in fd_ and the far end in peer_,
 * so bytes put in at one end are looked for at the other, while the board's cable injects faults
 * or goes dead in between. The BoardDevices tests build their own boards and compare requests on
 * the other nodes with what the board recorded.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The firmware's end of DOV-side port 1 with a 20 ms read time-out.
class LinkNode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fd_.valid());
        // Keeps the reads that expect nothing short: each gives up after 20 ms.
        ASSERT_EQ(0, platform::ioctl(fd_.get(), platform::DL_IOCTL_SET_READ_TIMEOUT, 20L));
    }
    Bytes read(size_t count = 64) {
        Bytes buffer(count);
        ssize_t n = platform::read(fd_.get(), buffer.data(), count);
        // A time-out and a failed read both become an empty result, so the tests compare bytes
        // only.
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }

    // The order matters: the board has to exist before its node is opened and its cable is handed
    // to the peer, and it is destroyed after both.
    sim::Board board_{1, 1};
    platform::UniqueFd fd_{platform::open("/dev/dlout0", O_RDWR)};
    sim::LinkPeer peer_{board_.cable(1)};
};

TEST_F(LinkNode, ReadsTakeABurstInPiecesAndTimeOutWithZero) {
    peer_.send({1, 2, 3, 4, 5});
    EXPECT_EQ((Bytes{1, 2}), read(2));
    // What a short read leaves behind stays for the next one: of five bytes the first read takes
    // two and this one the other three.
    EXPECT_EQ((Bytes{3, 4, 5}), read());
    EXPECT_TRUE(read().empty());
    EXPECT_EQ(0, platform::read(fd_.get(), nullptr, 0));
}

TEST_F(LinkNode, FaultsAreInjectedOnce) {
    // The loss takes the first bytes of what the peer sends, so of 1, 2, 3 only 3 arrives.
    board_.cable(1).injectLostBytes(2);
    peer_.send({1, 2, 3});
    EXPECT_EQ((Bytes{3}), read());

    // Both faults are pending together, and the error goes first without using up the short write.
    // The three writes of the same frame therefore return -1, 2 and 3.
    board_.cable(1).injectShortWrites(1, 2);
    board_.cable(1).injectWriteErrors(1);
    const Bytes frame = {9, 8, 7};
    EXPECT_EQ(-1, platform::write(fd_.get(), frame.data(), 3));
    EXPECT_EQ(2, platform::write(fd_.get(), frame.data(), 3));
    EXPECT_EQ(3, platform::write(fd_.get(), frame.data(), 3));
    // The short write arrives as a burst of its own, not joined to the whole frame after it; the
    // failed write delivers nothing.
    EXPECT_EQ((Bytes{9, 8}), peer_.receive(1s).value_or(Bytes{}));
    EXPECT_EQ(frame, peer_.receive(1s).value_or(Bytes{}));

    board_.cable(1).raiseOverflowCount();
    EXPECT_EQ(1, platform::ioctl(fd_.get(), platform::DL_IOCTL_GET_OVERFLOW_COUNT, 0L));
}

TEST_F(LinkNode, RequestsTakeTheirValuesAndFailWhenTold) {
    sim::Cable& cable = board_.cable(1);
    // Covers a negative value, a small one and one above 255, each of which has to reach the
    // cable's record unchanged.
    for (long value : {-1L, 10L, 300L}) {
        EXPECT_EQ(0, platform::ioctl(fd_.get(), platform::DL_IOCTL_SET_READ_TIMEOUT, value));
        EXPECT_EQ(0, platform::ioctl(fd_.get(), platform::DL_IOCTL_SET_WRITE_TIMEOUT, value));
        EXPECT_EQ(platform::DL_IOCTL_SET_WRITE_TIMEOUT, cable.requests().back().request);
        EXPECT_EQ(value, cable.requests().back().value);
    }
    for (unsigned long request :
         {platform::DL_IOCTL_SET_READ_TIMEOUT, platform::DL_IOCTL_SET_WRITE_TIMEOUT,
          platform::DL_IOCTL_GET_OVERFLOW_COUNT}) {
        cable.failNextRequest(request);
        // Cleared first, so that EIO can only come from the call below.
        errno = 0;
        EXPECT_EQ(-1, platform::ioctl(fd_.get(), request, 10L)) << std::hex << request;
        EXPECT_EQ(EIO, errno);
        // The failure is used up by one request; the same request then succeeds.
        EXPECT_EQ(0, platform::ioctl(fd_.get(), request, 10L)) << std::hex << request;
    }
    cable.raiseOverflowCount();
    cable.raiseOverflowCount();
    // The count is the ioctl's return value, and two raises add up to 2.
    EXPECT_EQ(2, platform::ioctl(fd_.get(), platform::DL_IOCTL_GET_OVERFLOW_COUNT, 0L));
}

TEST_F(LinkNode, ATimedOutWriteReturnsWhatWentAndTheNodeIsNoFile) {
    // One write that takes 0 bytes stands for a time-out: it returns 0 rather than -1, and the
    // peer gets nothing until the byte is written again.
    board_.cable(1).injectShortWrites(1, 0);
    const Bytes one = {7};
    EXPECT_EQ(0, platform::write(fd_.get(), one.data(), 1));
    EXPECT_FALSE(peer_.receive(50ms));
    EXPECT_EQ(1, platform::write(fd_.get(), one.data(), 1));
    EXPECT_EQ(one, peer_.receive(1s).value_or(Bytes{}));

    struct stat st {};
    ASSERT_EQ(0, platform::stat("/dev/dlout0", &st));
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_FALSE(S_ISDIR(st.st_mode));
}

TEST_F(LinkNode, ASideWhoseCommunicationsAreOffCarriesNothing) {
    platform::UniqueFd kel(platform::open("/dev/kel", O_WRONLY));
    ASSERT_EQ(0, platform::ioctl(kel.get(), platform::KEL_IOCTL_COMMS_OFF, 0L));
    peer_.send({1, 2});
    EXPECT_TRUE(read().empty());
    const Bytes frame = {5};
    // The write still reports its byte as taken, so the writer cannot tell from the result that
    // nothing was carried.
    EXPECT_EQ(1, platform::write(fd_.get(), frame.data(), 1));
    EXPECT_FALSE(peer_.receive(50ms));

    // The two sides are switched separately: turning the CIP side on leaves the DOV side off.
    ASSERT_EQ(0, platform::ioctl(kel.get(), platform::KEL_IOCTL_CIP_COMMS_ON, 1L));
    EXPECT_FALSE(board_.dovCommsOn());
    ASSERT_EQ(0, platform::ioctl(kel.get(), platform::KEL_IOCTL_DOV_COMMS_ON, 1L));
    peer_.send({3});
    // Only the new byte comes. The 1 and 2 sent while the side was off were dropped, not held
    // back.
    EXPECT_EQ((Bytes{3}), read());
}

TEST_F(LinkNode, AnUnpluggedCableCarriesNothingUntilPluggedAgain) {
    platform::UniqueFd di(platform::open("/dev/di", O_WRONLY));
    // Asks for index 0 on side 0, the port whose cable the test unplugs; 1 means a cable is
    // present.
    auto reported = [&di] {
        platform::DiPortState state{0, 0, 0};
        EXPECT_EQ(0, platform::ioctl(di.get(), platform::DI_IOCTL_GET_PORT_STATE, &state));
        return state.result;
    };
    board_.cable(1).setPresent(false);
    EXPECT_EQ(0, reported());
    peer_.send({1});
    EXPECT_TRUE(read().empty());
    const Bytes frame = {5};
    EXPECT_EQ(1, platform::write(fd_.get(), frame.data(), 1));
    EXPECT_FALSE(peer_.receive(50ms));

    board_.cable(1).setPresent(true);
    EXPECT_EQ(1, reported());
    peer_.send({2});
    // The byte sent while unplugged is lost for good, and only the 2 arrives.
    EXPECT_EQ((Bytes{2}), read());
    EXPECT_EQ(1, platform::write(fd_.get(), frame.data(), 1));
    EXPECT_EQ(frame, peer_.receive(1s).value_or(Bytes{}));
}

TEST(BoardDevices, ARebootRequestIsRecordedAndReachesTheHookOutsideTheBoardsLock) {
    sim::Board board(1, 1);
    platform::UniqueFd kel(platform::open("/dev/kel", O_WRONLY));
    ASSERT_EQ(0,
              platform::ioctl(kel.get(), platform::KEL_IOCTL_REBOOT, static_cast<void*>(nullptr)));
    EXPECT_TRUE(board.rebootRequested()) << "recorded without a hook";

    int calls = 0;
    bool recordedFirst = false;
    board.onReboot([&] {
        ++calls;
        // The hook may ask the board anything: its lock is not held.
        recordedFirst = board.rebootRequested() && board.cipCommsOn();
    });
    ASSERT_EQ(0,
              platform::ioctl(kel.get(), platform::KEL_IOCTL_REBOOT, static_cast<void*>(nullptr)));
    // The hook has run by the time the ioctl returns, and the earlier reboot request is not
    // replayed to it.
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(recordedFirst);
    ASSERT_EQ(0, platform::ioctl(kel.get(), platform::KEL_IOCTL_COMMS_OFF, 0L));
    EXPECT_EQ(1, calls) << "other requests do not reboot";
}

TEST(BoardDevices, CableQueriesLedsAndTriggers) {
    sim::Board board(2, 2);
    // Cable 130 is the one asked for below as index 1 on side 1, the only case that expects 0.
    board.cable(130).setPresent(false);
    platform::UniqueFd di(platform::open("/dev/di", O_WRONLY));
    struct Case {
        int index, side, result;
    };
    for (Case c : {Case{1, 0, 1}, Case{0, 1, 1}, Case{1, 1, 0}}) {
        platform::DiPortState state{c.index, c.side, 0};
        ASSERT_EQ(0, platform::ioctl(di.get(), platform::DI_IOCTL_GET_PORT_STATE, &state));
        EXPECT_EQ(c.result, state.result) << c.index << "/" << c.side;
    }
    // Index 5 is beyond the two ports of a side, so the request fails instead of reporting no
    // cable.
    platform::DiPortState missing{5, 0, 0};
    EXPECT_EQ(-1, platform::ioctl(di.get(), platform::DI_IOCTL_GET_PORT_STATE, &missing));

    platform::UniqueFd led(platform::open("/dev/led", O_WRONLY));
    // The first DOV-side port's, the unit's own at start-up, the last CIP-side port's.
    for (int index : {32, 40, 63}) {
        platform::LedStatus on{index, 1};
        ASSERT_EQ(0, platform::ioctl(led.get(), platform::LED_IOCTL_SET, &on));
        EXPECT_EQ(1, board.led(index)) << index;
    }
    ASSERT_EQ(3u, board.ledEvents().size());

    // The trigger comes from a second thread to show that the board records the calling thread.
    // The join makes sure the record is there before it is read, and the main thread's identifier
    // cannot be reused while it runs.
    std::thread([] {
        platform::UniqueFd fpga(platform::open("/dev/fpga", O_WRONLY));
        const std::uint16_t code = 3;
        platform::FpgaDebugTrigger trigger{401, 2, &code};
        platform::ioctl(fpga.get(), platform::FPGA_IOCTL_DEBUG_TRIGGER, &trigger);
    }).join();
    ASSERT_EQ(1u, board.triggers().size());
    EXPECT_EQ(3, board.triggers()[0].code);
    EXPECT_NE(std::this_thread::get_id(), board.triggers()[0].thread);
}

}  // namespace
