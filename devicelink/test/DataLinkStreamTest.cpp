/*
 * Exercises the raw byte streams directly over the device node, without the framing a socket adds.
 * The fixture opens the node, gives it a short read time-out and keeps ownership. A stream gets
 * just a descriptor value, so closing the stream makes it refuse use but leaves the node open.
 * Short writes, failed writes and overflow counts are arranged on the cable, and a peer at its
 * other end supplies or collects the bytes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "devicelink/DataLinkStreams.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

const std::string IO_ERROR = "Input/output error";

// Streams on the firmware's end of DOV-side port 1, reads timing out after 20 ms.
class DataLink : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on an
        // invalid node or without the read time-out.
        ASSERT_TRUE(node_.valid());
        ASSERT_EQ(0, platform::ioctl(node_.get(), platform::DL_IOCTL_SET_READ_TIMEOUT, 20L));
    }
    // Wraps the number without taking it over. node_ closes the descriptor when the fixture goes,
    // and the value must not be used after that.
    NativeFileDescriptor fd() const { return NativeFileDescriptor(node_.get()); }

    // The board is declared before node_ so that it exists when node_'s initialiser opens the
    // device.
    sim::Board board_{1, 0};
    sim::Cable& cable_ = board_.cable(1);
    platform::UniqueFd node_{platform::open("/dev/dlout0", O_RDWR)};
    sim::LinkPeer peer_{cable_};
};

TEST_F(DataLink, StreamsNeedAnOpenNodeThatAnswersTheOverflowRequest) {
    EXPECT_EQ("IoException {message: DataLinkInputStream<init>}",
              thrown([] { DataLinkInputStream in{NativeFileDescriptor()}; }));
    EXPECT_EQ("IoException {message: DataLinkOutputStream<init>}",
              thrown([] { DataLinkOutputStream out{NativeFileDescriptor()}; }));
    // The input stream asks for the overflow count while it is being constructed, to have a
    // starting value. If that request fails, no stream comes into being.
    cable_.failNextRequest(platform::DL_IOCTL_GET_OVERFLOW_COUNT);
    EXPECT_EQ("IoException {message: DataLinkInputStream::getOverflowCount}",
              thrown([&] { DataLinkInputStream in{fd()}; }));
    EXPECT_EQ("NativeFileDescriptor [nativeHandle=" + std::to_string(node_.get()) + "]",
              text(fd().toString()));
}

TEST_F(DataLink, ReadsTakeWhatCameAndReportTimeOutsAndOverflows) {
    // This overflow comes before the stream, which takes the current count as its base, so the
    // reads below do not report it.
    cable_.raiseOverflowCount();
    DataLinkInputStream in(fd());
    peer_.send({0xF1, 2, 3, 4});
    EXPECT_EQ(0xF1, in.read());
    Ubyte buffer[8] = {};
    EXPECT_EQ(2, in.read(buffer, 2));
    EXPECT_EQ(3, buffer[1]);

    // The count now differs from the base, so the next read throws, once. The 4 still waiting is
    // lost with it and the new count becomes the base: after 5 is sent, the next read gives 5.
    cable_.raiseOverflowCount();
    EXPECT_EQ("IoException {message: DataLinkInputStream::checkOverflow: read queue overflow}",
              thrown([&] { in.read(); }));
    peer_.send({5});
    EXPECT_EQ(5, in.read());

    // Nothing is queued now, so both forms of read run into the 20 ms limit, each with its own
    // message.
    EXPECT_EQ("InterruptedIoException {message: DataLinkInputStream::read(): timeout expired}",
              thrown([&] { in.read(); }));
    EXPECT_EQ(
        "InterruptedIoException {message: DataLinkInputStream::read(Ubyte[], int): timeout "
        "expired}",
        thrown([&] { in.read(buffer, 8); }));
    EXPECT_EQ("NullPointerException {message: DataLinkInputStream::read(Ubyte[],int)}",
              thrown([&] { in.read(nullptr, 1); }));
    EXPECT_EQ("IllegalArgumentException {message: DataLinkInputStream::read(Ubyte[],int)}",
              thrown([&] { in.read(buffer, -1); }));
    EXPECT_EQ("RuntimeException {message: DataLinkInputStream::available: unsupported operation}",
              thrown([&] { in.available(); }));
    in.close();
    EXPECT_EQ("IoException {message: DataLinkInputStream::checkStatus: data link closed}",
              thrown([&] { in.read(); }));
    EXPECT_NE(
        -1, platform::ioctl(node_.get(), platform::DL_IOCTL_GET_OVERFLOW_COUNT, 0L));  // still open
}

TEST_F(DataLink, AnArrayWriteGoesOnAfterShortWritesAndEndsQuietlyAtATimeOut) {
    DataLinkOutputStream out(fd());
    const Ubyte frame[] = {1, 2, 3, 4, 5};
    // Two writes take just two bytes each, so the five bytes leave as 2, 2 and 1. The contents of
    // the three pieces show that the loop resumes at the first unsent byte.
    cable_.injectShortWrites(2, 2);
    out.write(frame, 5);
    EXPECT_EQ((Bytes{1, 2}), peer_.receive(1s).value_or(Bytes{}));
    EXPECT_EQ((Bytes{3, 4}), peer_.receive(1s).value_or(Bytes{}));
    EXPECT_EQ((Bytes{5}), peer_.receive(1s).value_or(Bytes{}));

    // A write that takes 0 bytes counts as a time-out. The array form then returns without an
    // exception and without trying again, so the peer gets nothing.
    cable_.injectShortWrites(1, 0);
    out.write(frame, 5);
    EXPECT_FALSE(peer_.receive(30ms));
    out.write(frame, 0);

    // A failed write surfaces as InterruptedIoException in the array form. The one-byte form
    // throws IoException for the same failure, so a catch clause has to fit the form used.
    cable_.injectWriteErrors(1);
    EXPECT_EQ("InterruptedIoException {message: DataLinkOutputStream::write(Ubyte[], int): " +
                  IO_ERROR + "}",
              thrown([&] { out.write(frame, 5); }));
    EXPECT_EQ("NullPointerException {message: DataLinkOutputStream::write}",
              thrown([&] { out.write(nullptr, 1); }));
    EXPECT_EQ("IllegalArgumentException {message: DataLinkOutputStream::write}",
              thrown([&] { out.write(frame, -1); }));
}

TEST_F(DataLink, AOneByteWriteReportsItsTimeOutAndItsFailure) {
    DataLinkOutputStream out(fd());
    // Only the low byte of the argument goes out.
    out.write(0x1A5);
    EXPECT_EQ((Bytes{0xA5}), peer_.receive(1s).value_or(Bytes{}));
    // Unlike the array form, the one-byte form reports a time-out, so the caller learns that the
    // byte was not taken.
    cable_.injectShortWrites(1, 0);
    EXPECT_EQ("InterruptedIoException {message: DataLinkOutputStream::write(int): timeout expired}",
              thrown([&] { out.write(1); }));
    cable_.injectWriteErrors(1);
    EXPECT_EQ("IoException {message: DataLinkOutputStream::write(int): " + IO_ERROR + "}",
              thrown([&] { out.write(1); }));

    out.flush();
    out.close();
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and the braced list could not be deduced.
    for (auto use : {+[](DataLinkOutputStream& o) { o.flush(); },
                     +[](DataLinkOutputStream& o) { o.write(1); }}) {
        EXPECT_EQ("IoException {message: DataLinkOutputStream::checkStatus: data link closed}",
                  thrown([&] { use(out); }));
    }
}

}  // namespace
