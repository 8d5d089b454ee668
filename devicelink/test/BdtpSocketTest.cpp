/*
 * Drives a BdtpSocket at one end of a simulated cable while a peer at the other end sends and
 * collects raw bytes. The fixture builds board, cable and peer first; a test then opens its own
 * socket on /dev/dlout0. Checks come from two sides: what the socket returns, and what the cable
 * recorded, such as time-out requests and the number of open nodes. Failures are armed on the
 * cable before the call that should meet them, and are compared as exception text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "devicelink/BdtpSocket.h"
#include "platform/IoctlNumbers.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr unsigned long READ = platform::DL_IOCTL_SET_READ_TIMEOUT;
constexpr unsigned long WRITE = platform::DL_IOCTL_SET_WRITE_TIMEOUT;
constexpr unsigned long OVERFLOW_COUNT = platform::DL_IOCTL_GET_OVERFLOW_COUNT;

// The time-outs set on the node, in order.
std::vector<long> timeouts(const sim::Cable& cable, unsigned long request) {
    std::vector<long> values;
    // The cable keeps requests of different kinds in one list. Filtering preserves their order, so
    // back() on the result is the latest value set.
    for (const sim::LinkRequest& r : cable.requests()) {
        if (r.request == request) values.push_back(r.value);
    }
    return values;
}

class LinkSocket : public ::testing::Test {
protected:
    // Members are built in this order and the two below depend on what stands before them, so the
    // board must stay first.
    sim::Board board_{1, 0};
    sim::Cable& cable_ = board_.cable(1);
    sim::LinkPeer peer_{cable_};
};

TEST_F(LinkSocket, OpensTheNodeWithoutReadLimitAndA300WriteTimeOut) {
    BdtpSocket socket("/dev/dlout0");
    EXPECT_EQ(-1, socket.getReadTimeout());
    EXPECT_EQ(300, socket.getWriteTimeout());
    // A list of exactly one value also proves that the constructor sets each time-out once.
    EXPECT_EQ(std::vector<long>{-1}, timeouts(cable_, READ));
    EXPECT_EQ(std::vector<long>{300}, timeouts(cable_, WRITE));
    EXPECT_EQ(1, cable_.openNodes());
    EXPECT_TRUE(socket.getFileDescriptor().valid());
    EXPECT_EQ("BdtpSocket[deviceName=/dev/dlout0]", text(socket.toString()));

    socket.setReadTimeout(10);
    socket.setWriteTimeout(-5);
    EXPECT_EQ(10, socket.getReadTimeout());
    EXPECT_EQ(-5, socket.getWriteTimeout());
    // A negative value reaches the node as given, without being clamped or replaced.
    EXPECT_EQ(-5, timeouts(cable_, WRITE).back());
}

TEST_F(LinkSocket, ConstructionFailuresLeaveNoNodeOpen) {
    EXPECT_EQ("RuntimeException {message: BdtpSocket<init>: missing device name!}",
              thrown([] { BdtpSocket socket(""); }));
    EXPECT_EQ(
        "IoException {message: BdtpSocket::init: open failed for /dev/dlout7 No such file or "
        "directory}",
        thrown([] { BdtpSocket socket("/dev/dlout7"); }));
    struct Case {
        unsigned long failing;
        const char* thrown;
    };
    // These three requests are made during construction, the last by the input stream the socket
    // builds. Whichever fails, the node opened before it must be closed again, or openNodes()
    // would stay at 1.
    const Case cases[] = {
        {READ,
         "IoException {message: BdtpSocket::setReadTimeout: failed to set read timeout for "
         "/dev/dlout0 "
         "Input/output error}"},
        {WRITE,
         "IoException {message: BdtpSocket::init: failed to set write timeout for /dev/dlout0 "
         "Input/output error}"},
        {OVERFLOW_COUNT, "IoException {message: DataLinkInputStream::getOverflowCount}"},
    };
    for (const Case& c : cases) {
        // An armed failure hits one request only, which is why the socket built after the loop
        // opens normally.
        cable_.failNextRequest(c.failing);
        EXPECT_EQ(c.thrown, thrown([] { BdtpSocket socket("/dev/dlout0"); }));
        EXPECT_EQ(0, cable_.openNodes()) << c.thrown;
    }
    BdtpSocket socket("/dev/dlout0");
    cable_.failNextRequest(READ);
    EXPECT_EQ(
        "IoException {message: BdtpSocket::setReadTimeout: failed to set read timeout for "
        "/dev/dlout0 "
        "Input/output error}",
        thrown([&] { socket.setReadTimeout(7); }));
    // The stored value changes only once the node has accepted the request, so the refused 7
    // leaves -1 in place.
    EXPECT_EQ(-1, socket.getReadTimeout());
}

TEST_F(LinkSocket, FramesTravelOnePerWriteAndOnePerRead) {
    BdtpSocket socket("/dev/dlout0");
    const Ubyte packet[] = {0x00, 0x60, 0x60, 0x02, 0x06, 0x9C};
    socket.getPacketOutputStream()->write(packet, 6);
    socket.getPacketOutputStream()->flush();
    // Six packet bytes become ten on the wire: the leader 0x9B, five bytes unchanged, the data
    // byte 0x9C escaped as 0x9A 0x02 because a bare 0x9C ends the frame, then the check byte 0xCB
    // and the closing 0x9C.
    EXPECT_EQ((Bytes{0x9B, 0x00, 0x60, 0x60, 0x02, 0x06, 0x9A, 0x02, 0xCB, 0x9C}),
              peer_.receive(1s).value_or(Bytes{}));

    // The 0x11 before the leader is skipped, and leader, check byte 0x58 and end byte are
    // stripped, so nine bytes sent give five read.
    peer_.send({0x11, 0x9B, 0x40, 0x60, 0x60, 0x01, 0x70, 0x58, 0x9C});
    Ubyte read[256] = {};
    ASSERT_EQ(5, socket.getPacketInputStream()->read(read, sizeof read));
    EXPECT_EQ((Bytes{0x40, 0x60, 0x60, 0x01, 0x70}), Bytes(read, read + 5));
}

TEST_F(LinkSocket, DiscardInputDropsWhatWaitsAndKeepsTheReadTimeOut) {
    BdtpSocket socket("/dev/dlout0");
    socket.discardInput();  // nothing there: one short time-out
    peer_.send({1, 2, 3});
    peer_.send({4});
    socket.discardInput();
    // The first -1 is the constructor's. Each discard sets 10 for its own reads and then puts -1
    // back, so two calls add two pairs.
    EXPECT_EQ((std::vector<long>{-1, 10, -1, 10, -1}), timeouts(cable_, READ));
    EXPECT_EQ(-1, socket.getReadTimeout());

    // An overflow report ends it early, quietly.
    peer_.send({5, 6});
    cable_.raiseOverflowCount();
    socket.discardInput();
    peer_.send({0x9B, 0x40, 0x60, 0x60, 0x01, 0x70, 0x58, 0x9C});
    Ubyte read[256] = {};
    // Without a read limit a missing frame would block the test for good; with 1000 it fails
    // instead.
    socket.setReadTimeout(1000);
    EXPECT_EQ(5, socket.getPacketInputStream()->read(
                     read, sizeof read));  // the byte left behind is noise before the leader
}

TEST_F(LinkSocket, CloseClosesTheNodeOnceAndTheStreamsRefuseUse) {
    BdtpSocket socket("/dev/dlout0");
    socket.close();
    EXPECT_EQ(0, cable_.openNodes());
    // A second close is harmless, and the name can still be asked for afterwards.
    socket.close();
    EXPECT_EQ("BdtpSocket[deviceName=/dev/dlout0]", text(socket.toString()));
    EXPECT_FALSE(socket.getFileDescriptor().valid());
    const Ubyte packet[] = {0x80, 0x60, 0x60, 0x01, 0x01};
    EXPECT_EQ("IoException {message: BdtpPacketOutputStream::checkStatus: data link closed}",
              thrown([&] { socket.getPacketOutputStream()->write(packet, 5); }));
}

}  // namespace
