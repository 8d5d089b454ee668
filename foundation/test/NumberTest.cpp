/*
 * Checks the number and character helpers and the array search and sort against fixed tables,
 * against conditions worked out in the test, or against the standard library's own sort. The
 * static conversions are fed limits, such as the largest and smallest int, as well as malformed
 * text. Failures are compared as whole strings: thrown() runs a call and yields the exception's
 * name and message, so rewording a message breaks a test here. Boxed values are checked for
 * equality, hash, text and copying. No test shares state with another, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/Arrays.h"
#include "foundation/Character.h"
#include "foundation/Integer.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// A character that is no digit in the radix gives -1, and so does a radix outside 2 to 36, as with
// 'a' in 37 and '0' in 1. Letters count from 10 in either case, so 'Z' and 'z' are both 35. The
// byte 0xC1 is 'A' plus 0x80; it must give -1 and not 10, which would mean that the high bit had
// been dropped.
TEST(CharacterTest, DigitValues) {
    struct Case {
        char c;
        int radix;
        int value;
    } cases[] = {
        {'7', 8, 7},   {'8', 8, -1},  {'Z', 36, 35}, {'z', 36, 35}, {'a', 37, -1},    {'0', 1, -1},
        {'f', 16, 15}, {'g', 16, -1}, {'1', 2, 1},   {'2', 2, -1},  {'\xC1', 36, -1}, {'-', 10, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, Character::digit(c.c, c.radix)) << c.c << " radix " << c.radix;
    }
}

TEST(CharacterTest, ClassificationIsAsciiOnlyForEveryByte) {
    for (int i = 0; i < 256; ++i) {
        // Where char is signed, values from 128 up turn negative here. The expected answers are
        // therefore worked out from i, which stays in 0 to 255.
        const char c = static_cast<char>(i);
        const bool upper = i >= 'A' && i <= 'Z';
        const bool lower = i >= 'a' && i <= 'z';
        const bool digit = i >= '0' && i <= '9';
        EXPECT_EQ(digit, Character::isDigit(c)) << i;
        EXPECT_EQ(upper, Character::isUpperCase(c)) << i;
        EXPECT_EQ(lower, Character::isLowerCase(c)) << i;
        EXPECT_EQ(upper || lower, Character::isLetter(c)) << i;
        EXPECT_EQ(upper || lower || digit, Character::isLetterOrDigit(c)) << i;
        EXPECT_EQ(i == ' ' || (i >= 9 && i <= 13), Character::isWhitespace(c)) << i;
        // Space, 0x20, counts as not graphic, and so do 0x7F and every byte above it.
        EXPECT_EQ(i < 0x21 || i > 0x7E, Character::isNotGraphic(c)) << i;
        // Going through unsigned char keeps a high byte comparable with i: 0xE9 would otherwise
        // come back as -23 where char is signed. Upper and lower case lie 32 apart, so 'A' (65)
        // becomes 'a' (97), and bytes that are not letters come back unchanged.
        EXPECT_EQ(upper ? i + 32 : i, static_cast<unsigned char>(Character::toLowerCase(c))) << i;
        EXPECT_EQ(lower ? i - 32 : i, static_cast<unsigned char>(Character::toUpperCase(c))) << i;
    }
}

TEST(CharacterTest, BoxedValue) {
    const Character high('\xE9');
    const Character same('\xE9');
    const Integer number(0xE9);
    // The hash is the unsigned byte value, 233, whatever the sign of char. The Integer holds the
    // same number, yet equals() must refuse it because the types differ.
    EXPECT_EQ(0xE9, high.hashCode());
    EXPECT_TRUE(high.equals(&same));
    EXPECT_FALSE(high.equals(&number));
    EXPECT_EQ("\xE9", text(high.toString()));
    EXPECT_TRUE(Character::isInstance(&high));
    EXPECT_FALSE(Character::isInstance(&number));
    // The caller owns the result of clone(), hence the unique_ptr. The name expected from a
    // Character copy is "Object", while the Integer copy further down answers "Integer".
    const std::unique_ptr<Object> c(high.clone());
    EXPECT_EQ("Object", text(c->getClassName()));
}

// Magnitudes up to 32 unsigned bits are accepted and wrap into int: 4294967295 becomes -1 and
// hexadecimal 80000000 becomes INT_MIN. In radix 36, "zz" is 35 * 36 + 35 = 1295.
TEST(IntegerTest, ParseInt) {
    struct Case {
        const char* in;
        int radix;
        int value;
    } cases[] = {
        {"123", 10, 123},          {"-0", 10, 0},        {"7fffffff", 16, 2147483647},
        {"ffffffff", 16, -1},      {"FFFFFFFF", 16, -1}, {"4294967295", 10, -1},
        {"80000000", 16, INT_MIN}, {"-1", 10, -1},       {"-2147483648", 10, INT_MIN},
        {"zz", 36, 35 * 36 + 35},  {"101", 2, 5},        {"00012", 10, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, Integer::parseInt(c.in, c.radix)) << c.in;
    }
    // The first value too large is 2^32, which is 100000000 in hexadecimal and 4294967296 in
    // decimal. 42949672950 is ten times the largest accepted magnitude, so it is the step of
    // multiplying by the radix that leaves the range, not the adding of the last digit. One
    // leading minus is allowed, but no plus, blank or second minus. A lone "-" and an empty text
    // have messages of their own.
    struct Failure {
        const char* in;
        int radix;
        std::string message;
    } failures[] = {
        {"100000000", 16, "Integer::parseInt: overflow"},
        {"4294967296", 10, "Integer::parseInt: overflow"},
        {"42949672950", 10, "Integer::parseInt: overflow"},
        {"12a", 10, "Integer::parseInt: not a digit"},
        {"+1", 10, "Integer::parseInt: not a digit"},
        {" 1", 10, "Integer::parseInt: not a digit"},
        {"--1", 10, "Integer::parseInt: not a digit"},
        {"-", 10, "Integer::parseInt"},
        {"", 10, "Integer::parseInt: null"},
        {"1", 1, "Integer::parseInt: invalid radix"},
        {"1", 37, "Integer::parseInt: invalid radix"},
    };
    for (const Failure& f : failures) {
        EXPECT_EQ("NumberFormatException {message: " + f.message + "}",
                  thrown([&] { Integer::parseInt(f.in, f.radix); }))
            << f.in;
    }
}

// After an optional minus, "0x" selects radix 16, another leading 0 selects radix 8, and anything
// else is decimal: "017" is 1 * 8 + 7 = 15. The prefix is case sensitive, so "0X1F" is read as
// octal and fails at the X, just as "08" fails at the 8.
TEST(IntegerTest, Decode) {
    EXPECT_EQ(31, Integer::decode("0x1f"));
    EXPECT_EQ(-16, Integer::decode("-0x10"));
    EXPECT_EQ(15, Integer::decode("017"));
    EXPECT_EQ(-15, Integer::decode("-017"));
    EXPECT_EQ(99, Integer::decode("99"));
    EXPECT_EQ(INT_MIN, Integer::decode("-2147483648"));
    EXPECT_EQ("NumberFormatException {message: Integer::parseInt: not a digit}",
              thrown([] { Integer::decode("0X1F"); }));
    EXPECT_EQ("NumberFormatException {message: Integer::parseInt: null}",
              thrown([] { Integer::decode("0"); }));
    EXPECT_EQ("NumberFormatException {message: Integer::parseInt: null}",
              thrown([] { Integer::decode("-0"); }));
    EXPECT_EQ("NumberFormatException {message: Integer::parseInt: not a digit}",
              thrown([] { Integer::decode("08"); }));
    // Empty text ends with another exception type than the other bad inputs, so a handler for
    // NumberFormatException alone does not cover it.
    EXPECT_EQ("StringIndexOutOfBoundsException {message: index=0}",
              thrown([] { Integer::decode(""); }));
}

TEST(IntegerTest, NumberTexts) {
    EXPECT_EQ("-ff", text(Integer::toString(-255, 16)));
    EXPECT_EQ("-2147483648", text(Integer::toString(INT_MIN, 10)));
    // A minus, a 1 and 31 zeros make 33 characters, the longest text an int can have in any radix.
    // INT_MIN also has no positive counterpart in int, so its digits can't be had by simply
    // negating it.
    EXPECT_EQ("-10000000000000000000000000000000", text(Integer::toString(INT_MIN, 2)));
    EXPECT_EQ("0", text(Integer::toString(0, 36)));
    EXPECT_EQ("zz", text(Integer::toString(35 * 36 + 35, 36)));
    EXPECT_EQ("-42", text(Integer::toString(-42)));
    // The second argument is the number of bits per digit, not a radix: 1 gives binary, 3 octal, 4
    // hexadecimal and 5 base 32. With 5, the 32 bits of -1 split into six groups of five, each a
    // 'v' (31), and two bits left over at the top, which make the leading 3.
    EXPECT_EQ("ff", text(Integer::toUnsignedString(255, 4)));
    EXPECT_EQ("0", text(Integer::toUnsignedString(0, 4)));
    EXPECT_EQ(std::string(32, '1'), text(Integer::toUnsignedString(-1, 1)));
    EXPECT_EQ("ffffffff", text(Integer::toUnsignedString(-1, 4)));
    EXPECT_EQ("80000000", text(Integer::toUnsignedString(INT_MIN, 4)));
    EXPECT_EQ("377", text(Integer::toUnsignedString(255, 3)));
    EXPECT_EQ("3vvvvvv", text(Integer::toUnsignedString(-1, 5)));
    EXPECT_EQ("IllegalArgumentException {message: Integer::toString: radix=1}",
              thrown([] { Integer::toString(5, 1); }));
    // A shift of 0 would take no bits off the value from one digit to the next, so it has to be
    // refused.
    EXPECT_EQ("IllegalArgumentException {message: Integer::toUnsignedString: shift=0}",
              thrown([] { Integer::toUnsignedString(5, 0); }));
}

TEST(IntegerTest, BoxedValue) {
    const Integer a(7);
    const Integer b(7);
    const Integer c(8);
    // Both hold a seven of another type, the character with code 7 and the text "7". Equality
    // needs the same type as well as the same value, and a null argument gives false.
    const Character seven('\x07');
    const String text7("7");
    EXPECT_TRUE(a.equals(&b));
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(7, a.hashCode());
    EXPECT_FALSE(a.equals(&c));
    EXPECT_FALSE(a.equals(&seven));
    EXPECT_FALSE(a.equals(&text7));
    EXPECT_FALSE(a.equals(nullptr));
    EXPECT_EQ("7", text(a.toString()));
    const std::unique_ptr<Object> copy(a.clone());
    EXPECT_TRUE(a.equals(copy.get()));
    EXPECT_EQ("Integer", text(copy->getClassName()));
    EXPECT_TRUE(Integer::isInstance(copy.get()));
}

TEST(ArraysTest, BinarySearchInEachOrder) {
    const int signedOrder[] = {-5, 0, 7};
    EXPECT_EQ(2, Arrays::binarySearch(signedOrder, 3, 7));
    EXPECT_EQ(0, Arrays::binarySearch(signedOrder, 3, -5));
    // A missing value gives plain -1, with no hint of where it would belong. A length of 0 gives
    // -1 too, even though 7 is in the array.
    EXPECT_EQ(-1, Arrays::binarySearch(signedOrder, 3, 1));
    EXPECT_EQ(-1, Arrays::binarySearch(signedOrder, 0, 7));
    // The array must be sorted in the order of its own element type. As an unsigned int, -5 is
    // 4294967291 and so comes last here, while it comes first in the signed array.
    const unsigned int unsignedOrder[] = {0, 7, static_cast<unsigned int>(-5)};
    EXPECT_EQ(2, Arrays::binarySearch(unsignedOrder, 3, static_cast<unsigned int>(-5)));
    EXPECT_EQ(1, Arrays::binarySearch(unsignedOrder, 3, 7u));
    // Compared as signed bytes, 0x80 and 0xFF would be -128 and -1 and belong before 0x01, and the
    // search would miss them.
    const unsigned char bytes[] = {0x01, 0x7F, 0x80, 0xFF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(i, Arrays::binarySearch(bytes, 4, bytes[i]));
    }
    EXPECT_EQ(-1, Arrays::binarySearch(bytes, 4, 0x81));
}

// Sizes around the pivot rules: insertion sort up to 6, the middle element
// at 7, median of three up to 40, median of medians from 41.
TEST(ArraysTest, SortOrdersEveryRangeSize) {
    // The fixed seed gives the same arrays on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int length : {0, 1, 2, 6, 7, 8, 40, 41, 100, 1000}) {
        // A spread of 3 yields only -1, 0 and 1 and so many duplicates; the large one yields few.
        for (int spread : {3, 1000000}) {
            // Two elements on either side lie outside the sorted range. Since the whole vector is
            // compared, a write beyond the range shows up as a difference.
            std::vector<int> a(static_cast<std::size_t>(length) + 4);
            for (int& x : a) {
                x = static_cast<int>(random() % spread) - spread / 2;
            }
            std::vector<int> expected = a;
            std::sort(expected.begin() + 2, expected.begin() + 2 + length);
            // The arguments are a start index and a count, not an end index.
            Arrays::sort(a.data(), 2, length);
            EXPECT_EQ(expected, a) << "length " << length << " spread " << spread;
        }
    }
}

TEST(ArraysTest, SortHandlesOrderedEqualAndReversedRanges) {
    for (int length : {7, 8, 40, 41, 200}) {
        std::vector<int> equal(static_cast<std::size_t>(length), 5);
        Arrays::sort(equal.data(), 0, length);
        EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(length), 5), equal);
        std::vector<int> reversed;
        for (int i = length; i > 0; --i) {
            reversed.push_back(i);
        }
        Arrays::sort(reversed.data(), 0, length);
        EXPECT_TRUE(std::is_sorted(reversed.begin(), reversed.end())) << length;
        // The range is in order by now, so this second call covers sorted input.
        Arrays::sort(reversed.data(), 0, length);
        EXPECT_TRUE(std::is_sorted(reversed.begin(), reversed.end())) << length;
    }
    // The difference between INT_MIN and INT_MAX does not fit in an int, so a comparison made by
    // subtracting would misplace these values.
    std::vector<int> extremes = {INT_MAX, INT_MIN, 0, -1, INT_MAX, 1, INT_MIN, 2};
    Arrays::sort(extremes.data(), 0, 8);
    EXPECT_EQ((std::vector<int>{INT_MIN, INT_MIN, -1, 0, 1, 2, INT_MAX, INT_MAX}), extremes);
}

TEST(ArraysTest, SortDoublesAndSurviveNan) {
    std::vector<double> d = {3.5, -1.25, 0.0, 2.0, -7.0, 3.5, 1e9, -1e-9, 0.5};
    std::vector<double> expected = d;
    std::sort(expected.begin(), expected.end());
    Arrays::sort(d.data(), 0, static_cast<int>(d.size()));
    EXPECT_EQ(expected, d);
    // A NaN is neither below, above nor equal to anything: the sort ends and
    // keeps every element, wherever the NaN lands.
    for (int length : {6, 7, 41, 64}) {
        std::vector<double> withNan;
        for (int i = 0; i < length; ++i) {
            // Every fifth element from index 0 is a NaN, which makes the count length / 5 rounded
            // up: 2 for length 6 (indexes 0 and 5) and 9 for 41. The other elements descend.
            withNan.push_back(i % 5 == 0 ? std::nan("") : static_cast<double>(length - i));
        }
        Arrays::sort(withNan.data(), 0, length);
        EXPECT_EQ(
            length / 5 + (length % 5 != 0 ? 1 : 0),
            std::count_if(withNan.begin(), withNan.end(), [](double x) { return std::isnan(x); }));
    }
}

}  // namespace
