/*
 * Checks the two streams that write to and read from a plain byte array owned by the caller. Both
 * keep a position that moves with successful calls, a mark that reset() returns to, and a closed
 * state. A refused call must leave position and contents as they were, so the tests look at
 * size(), available() or the buffer after provoking an exception. The arrays are declared before
 * the streams built on them and so outlive them.
 */
#include <gtest/gtest.h>

#include <string>

#include "devicelink/ByteArrayInputStream.h"
#include "devicelink/ByteArrayOutputStream.h"
#include "devicelink/test/StreamFixtures.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

TEST(ByteArrayOutputStreamTest, FillsTheBufferAndNoFurther) {
    Ubyte buffer[8] = {};
    ByteArrayOutputStream out(buffer, 8);
    for (int i = 0; i < 8; ++i) {
        // Only the low eight bits are stored: 0x103 becomes 3.
        out.write(0x100 + i);
    }
    // The buffer is full at eight bytes, so the ninth is refused and the size does not grow.
    EXPECT_EQ("IoException {message: ByteArrayOutputStream::write}", thrown([&] { out.write(9); }));
    EXPECT_EQ(8, out.size());
    EXPECT_EQ((Bytes{0, 1, 2, 3, 4, 5, 6, 7}), Bytes(buffer, buffer + 8));

    Ubyte small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ByteArrayOutputStream part(small, 4);
    const Ubyte three[3] = {1, 2, 3};
    part.write(three, 3);
    // One place is left and two bytes are offered. The fit is checked for the whole array before
    // copying, so the first byte is not squeezed into the last place.
    EXPECT_EQ("IoException {message: ByteArrayOutputStream::write}",
              thrown([&] { part.write(three, 2); }));
    EXPECT_EQ(0xEE, small[3]) << "a write that does not fit stores nothing";
    EXPECT_EQ("IllegalArgumentException {message: ByteArrayOutputStream::write}",
              thrown([&] { part.write(three, -1); }));
    // Length 0 is accepted and moves nothing, whereas -1 is an argument error. The size stays at
    // the three bytes written before.
    part.write(three, 0);
    EXPECT_EQ(3, part.size());
}

TEST(ByteArrayOutputStreamTest, ResetReturnsToTheMark) {
    Ubyte buffer[4] = {};
    ByteArrayOutputStream out(buffer, 4);
    out.write(1);
    out.write(2);
    out.reset();
    EXPECT_EQ(0, out.size()) << "the start is marked";
    out.write(3);
    out.mark();
    // The mark stands at 1, behind the 3. Writing 4 and 5 raises the size to 3, reset() brings it
    // back to 1, and the 6 then overwrites the 4.
    out.write(4);
    out.write(5);
    out.reset();
    out.write(6);
    EXPECT_EQ(2, out.size());
    EXPECT_EQ(3, buffer[0]);
    EXPECT_EQ(6, buffer[1]);
}

TEST(ByteArrayOutputStreamTest, ClosedAndBadConstruction) {
    Ubyte buffer[4] = {7, 7, 7, 7};
    ByteArrayOutputStream out(buffer, 4);
    out.close();
    const std::string closed =
        "IoException {message: ByteArrayOutputStream::checkStatus: stream closed}";
    EXPECT_EQ(closed, thrown([&] { out.write(1); }));
    EXPECT_EQ(closed, thrown([&] { out.write(buffer, 1); }));
    EXPECT_EQ(closed, thrown([&] { out.flush(); }));
    EXPECT_EQ(closed, thrown([&] { out.reset(); }));
    // The closed check comes before any store, so write(1) has not touched the first byte.
    EXPECT_EQ(7, buffer[0]);
    // A null array is refused even with a sensible length, and a negative length even with a real
    // array.
    EXPECT_EQ("NullPointerException {message: ByteArrayOutputStream<init>}",
              thrown([] { ByteArrayOutputStream(nullptr, 4); }));
    EXPECT_EQ("IllegalArgumentException {message: ByteArrayOutputStream<init>}",
              thrown([&] { ByteArrayOutputStream(buffer, -1); }));
}

TEST(ByteArrayInputStreamTest, ReadsSkipsAndResets) {
    const Ubyte bytes[6] = {0xF0, 1, 2, 3, 4, 5};
    ByteArrayInputStream in(bytes, 6);
    EXPECT_EQ(6, in.available());
    // The value must come back as 240. With sign extension a byte of 0xFF would read as -1 and
    // look like the end of the data.
    EXPECT_EQ(0xF0, in.read()) << "bytes read unsigned";
    Ubyte out[8] = {};
    EXPECT_EQ(2, in.read(out, 2));
    EXPECT_EQ(0, in.read(out, 0));
    // The position is 3 here. A read-ahead limit of 0 does not spoil the mark: three more bytes
    // are consumed, and reset() still returns to 3, leaving 3, 4 and 5 to read.
    in.mark(0);
    EXPECT_EQ(2, in.skip(2));
    // Eight bytes are asked for and one is left, so the read gives 1. With nothing left it gives
    // -1, while skip() reports the same state as 0.
    EXPECT_EQ(1, in.read(out, 8));
    EXPECT_EQ(5, out[0]);
    EXPECT_EQ(-1, in.read());
    EXPECT_EQ(-1, in.read(out, 8));
    EXPECT_EQ(0, in.skip(4));
    in.reset();
    EXPECT_EQ(3, in.available());
    EXPECT_EQ(3, in.read());
    EXPECT_TRUE(in.markSupported());
    EXPECT_EQ("IllegalArgumentException {message: ByteArrayInputStream::read}",
              thrown([&] { in.read(out, -1); }));
    EXPECT_EQ("IllegalArgumentException {message: ByteArrayInputStream::skip}",
              thrown([&] { in.skip(-1); }));
    EXPECT_EQ(2, in.available()) << "refused calls move nothing";
}

TEST(ByteArrayInputStreamTest, ClosedAndBadConstruction) {
    const Ubyte bytes[2] = {1, 2};
    ByteArrayInputStream in(bytes, 2);
    in.close();
    const std::string closed =
        "IoException {message: ByteArrayInputStream::checkStatus: stream closed}";
    Ubyte out[2];
    EXPECT_EQ(closed, thrown([&] { in.available(); }));
    EXPECT_EQ(closed, thrown([&] { in.read(); }));
    EXPECT_EQ(closed, thrown([&] { in.read(out, 2); }));
    EXPECT_EQ(closed, thrown([&] { in.skip(1); }));
    EXPECT_EQ(closed, thrown([&] { in.mark(1); }));
    EXPECT_EQ(closed, thrown([&] { in.reset(); }));
    EXPECT_EQ("IllegalArgumentException {message: ByteArrayInputStream::mark: readAheadLimit < 0}",
              thrown([&] { in.mark(-1); }))
        << "the limit is checked first";
    // This answer does not depend on the stream being open, and closing a second time is allowed.
    EXPECT_TRUE(in.markSupported());
    in.close();
    EXPECT_EQ("NullPointerException {message: ByteArrayInputStream<init>}",
              thrown([] { ByteArrayInputStream(nullptr, 1); }));
    EXPECT_EQ("IllegalArgumentException {message: ByteArrayInputStream<init>}",
              thrown([&] { ByteArrayInputStream(bytes, -1); }));
}

}  // namespace
