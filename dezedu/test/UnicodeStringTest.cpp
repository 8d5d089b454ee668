/*
 * Exercises UnicodeString through its public calls, with the limit of 15 characters and the
 * 30-byte wire form, two bytes a character, as the recurring themes. Input comes from wire bytes,
 * narrow text or zero-terminated arrays of 32-bit characters, and results are turned back into
 * bytes or a std::string so that a whole value is compared at once. Each test builds its own
 * strings, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <vector>

#include "dezedu/UnicodeString.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using Wire = std::array<std::uint8_t, 30>;

Wire wire(const UnicodeString& s) {
    Wire w{};
    s.getBytes(w.data());
    return w;
}

UnicodeString text(const char* t) {
    return sim::unicodeText(t);
}

std::string plain(const UnicodeString& s) {
    std::string out;
    s.toString(out);
    return out;
}

TEST(UnicodeStringTest, ReadsTheWireFormUpToTheFirstEmptySlot) {
    Wire abc{0x00, 'A', 0x00, 'B', 0x00, 'C'};
    EXPECT_EQ("ABC", plain(UnicodeString(abc.data())));

    // The first slot is 0x0000 and ends the text at once, so the X and Y behind it must not show
    // up.
    Wire hidden{0x00, 0x00, 0x00, 'X', 0x00, 'Y'};
    EXPECT_TRUE(UnicodeString(hidden.data()).empty());

    // With 0x01 as every high byte no slot is empty, so only the limit of 15 can end the read. The
    // last slot, i = 14, fills bytes 28 and 29 with 0x01 0x0E and is read as 0x010E.
    Wire full;
    for (int i = 0; i < 15; ++i) {
        full[2 * i] = 0x01;
        full[2 * i + 1] = static_cast<std::uint8_t>(i);
    }
    UnicodeString s(full.data());
    ASSERT_EQ(15u, s.length());
    EXPECT_EQ(0x0100u, s[0]);
    EXPECT_EQ(0x010Eu, s[14]);

    // A slot with a single zero byte is a character.
    Wire highOnly{0x41, 0x00};
    UnicodeString h(highOnly.data());
    ASSERT_EQ(1u, h.length());
    EXPECT_EQ(0x4100u, h[0]);
}

TEST(UnicodeStringTest, WritesHighByteFirstAndPadsWithZeros) {
    UnicodeString s = text("ABC");
    Wire expected{0x00, 'A', 0x00, 'B', 0x00, 'C'};
    EXPECT_EQ(expected, wire(s));

    UnicodeString wide;
    wide += std::uint32_t{0x1234};
    Wire w = wire(wide);
    EXPECT_EQ(0x12, w[0]);
    EXPECT_EQ(0x34, w[1]);
    // Streaming keeps only the low byte of a character: 0x1234 comes out as the single byte 0x34.
    std::ostringstream os;
    os << wide;
    EXPECT_EQ("\x34", os.str());

    Wire back = wire(UnicodeString(w.data()));
    EXPECT_EQ(w, back);
}

TEST(UnicodeStringTest, CountedWireFormIgnoresTerminatorsButNotTheLimit) {
    // The explicit count of 3 makes the empty middle slot a character of value 0 instead of the
    // end.
    Wire w{0x00, 'A', 0x00, 0x00, 0x00, 'B'};
    UnicodeString s(w.data(), 3);
    ASSERT_EQ(3u, s.length());
    EXPECT_EQ(0u, s[1]);
    EXPECT_EQ('B', s[2]);

    // Twenty slots of two bytes are really there, so the length of 15 comes from the limit and not
    // from the end of the buffer.
    std::array<std::uint8_t, 40> longer{};
    EXPECT_EQ(15u, UnicodeString(longer.data(), 20).length());
}

TEST(UnicodeStringTest, EveryBuilderStopsAtFifteenCharacters) {
    EXPECT_EQ("ABCDEFGHIJKLMNO", plain(UnicodeString(std::string("ABCDEFGHIJKLMNOPQRST"))));
    EXPECT_EQ("ABCDEFGHIJKLMNO", plain(text("ABCDEFGHIJKLMNOPQRST")));

    // At 15 characters a single character, a repeated one and another string are all dropped
    // without changing the text.
    UnicodeString full = text("ABCDEFGHIJKLMNO");
    full += std::uint32_t{'Z'};
    full.append(3, 'Z');
    full.append(text("XY"));
    EXPECT_EQ("ABCDEFGHIJKLMNO", plain(full));

    // Thirteen characters leave room for two, so an append of five is cut and not refused.
    UnicodeString nearly = text("ABCDEFGHIJKLM");
    nearly.append(5, '!');
    EXPECT_EQ("ABCDEFGHIJKLM!!", plain(nearly));

    const std::uint32_t chars[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i',
                                   'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 0};
    EXPECT_EQ(15u, UnicodeString(chars).length());
    UnicodeString copies;
    copies.assign(40, 'x');
    EXPECT_EQ(15u, copies.length());
}

// Where char is signed, 0xE9 is negative and widening it directly would give 0xFFFFFFE9. The
// conversion has to pass through an unsigned byte to keep 0xE9.
TEST(UnicodeStringTest, BytesAboveSevenBitsAreNotSignExtended) {
    UnicodeString s(std::string("\xE9\x80\xFF"));
    ASSERT_EQ(3u, s.length());
    EXPECT_EQ(0xE9u, s[0]);
    EXPECT_EQ(0x80u, s[1]);
    EXPECT_EQ(0xFFu, s[2]);
    EXPECT_EQ(0xFFu, text("\xFF")[0]);
    Wire w = wire(s);
    EXPECT_EQ(0x00, w[0]);
    EXPECT_EQ(0xE9, w[1]);
}

TEST(UnicodeStringTest, SubstringsAppendsAndErase) {
    const UnicodeString hello = text("Hello World");
    UnicodeString s;
    // Position 6 leaves five characters, so the count of 100 is clipped to them. A start equal to
    // the length, 11, is allowed and gives an empty string.
    s.assign(hello, 6, 100);
    EXPECT_EQ("World", plain(s));
    s.assign(hello, 11, 2);
    EXPECT_TRUE(s.empty());
    s.assign(hello, 0, 5);
    EXPECT_EQ("Hello", plain(s));
    s.append(hello, 5, 3);
    EXPECT_EQ("Hello Wo", plain(s));
    // Source and target are one object here: 8 + 8 characters make 16, so the final "o" is lost to
    // the limit. The assignment from itself below must likewise read its characters before they
    // are overwritten.
    s.append(s);
    EXPECT_EQ("Hello WoHello W", plain(s));
    s.assign(s, 2, 3);
    EXPECT_EQ("llo", plain(s));

    const std::uint32_t chars[] = {'1', '2', '3', 0};
    // The count takes only the first two characters, whereas += reads the same array up to its
    // zero.
    s.append(chars, 2);
    EXPECT_EQ("llo12", plain(s));
    s += chars;
    EXPECT_EQ("llo12123", plain(s));
    s.erase(1, 3);
    EXPECT_EQ("l2123", plain(s));
    s.erase(3, 99);
    EXPECT_EQ("l21", plain(s));
    s = std::uint32_t{'q'};
    EXPECT_EQ("q", plain(s));

    Wire ab{0x00, 'a', 0x00, 'b'};
    s += ab.data();
    EXPECT_EQ("qab", plain(s));
    s = ab.data();
    EXPECT_EQ("ab", plain(s));
    s = chars;
    EXPECT_EQ("123", plain(s));
    s[0] = 'X';
    EXPECT_EQ("X23", plain(s));
    s.clear();
    EXPECT_TRUE(s.empty());
}

TEST(UnicodeStringTest, CStringHasRoomForFifteenAndATerminator) {
    char out[16];
    // The filler shows that toCString writes the terminator itself; a zero already in the buffer
    // could hide a missing one.
    std::fill(std::begin(out), std::end(out), '#');
    text("ABCDEFGHIJKLMNOPQ").toCString(out);
    EXPECT_STREQ("ABCDEFGHIJKLMNO", out);
    text("").toCString(out);
    EXPECT_STREQ("", out);
}

TEST(UnicodeStringTest, EqualityAndOrder) {
    const UnicodeString ab = text("ab");
    const UnicodeString abc = text("abc");
    const UnicodeString abd = text("abd");
    EXPECT_TRUE(ab < abc);
    EXPECT_TRUE(abc < abd);
    EXPECT_FALSE(abc < ab);
    EXPECT_FALSE(abd < abc);
    EXPECT_FALSE(abc < abc);
    EXPECT_TRUE(text("") < ab);
    // These two would compare the other way round if bytes were taken as signed.
    EXPECT_TRUE(text("\x7F") < text("\x80"));
    EXPECT_TRUE(ab == text("ab"));
    EXPECT_TRUE(ab != abc);
    EXPECT_FALSE(ab == abc);

    std::map<UnicodeString, int> table;
    table[abd] = 3;
    table[ab] = 1;
    table[abc] = 2;
    // An equal value in a different object must find the existing key, so the 1 is replaced by 4
    // and the size stays 3.
    table[text("ab")] = 4;
    ASSERT_EQ(3u, table.size());
    std::vector<std::string> keys;
    for (const auto& e : table) keys.push_back(plain(e.first));
    EXPECT_EQ((std::vector<std::string>{"ab", "abc", "abd"}), keys);
    EXPECT_EQ(4, table[ab]);
}

}  // namespace
