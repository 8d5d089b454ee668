/*
 * Checks String as a length-counted run of bytes, and Object's defaults at the end. text() copies
 * a String by its length, so embedded NULs show up in comparisons, and thrown() renders exceptions
 * with class and message. Strings with inner NULs are made with setCharAt or the offset and count
 * constructor, because a plain C string ends at its first NUL. They separate the methods that go
 * by the length from those, such as searching and printing, that stop at a NUL.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/String.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

TEST(StringTest, ConstructorsAndNumberTexts) {
    EXPECT_EQ("", text(String()));
    EXPECT_EQ("abc", text(String("abc")));
    EXPECT_EQ("0", text(String(0)));
    EXPECT_EQ("-5", text(String(-5)));
    // INT_MIN has no positive counterpart in int, so a conversion that negates first would
    // overflow.
    EXPECT_EQ("-2147483648", text(String(INT_MIN)));
    EXPECT_EQ("2147483647", text(String(INT_MAX)));
    EXPECT_EQ("0", text(String(0u)));
    EXPECT_EQ("4294967295", text(String(UINT_MAX)));
    EXPECT_EQ("-9", text(String::valueOf(-9L)));
    EXPECT_EQ(std::to_string(LONG_MIN), text(String::valueOf(LONG_MIN)));
    EXPECT_EQ(std::string(1, '\0'), text(String::valueOf('\0')));
    EXPECT_EQ("x", text(String::valueOf('x')));
}

TEST(StringTest, OffsetCountConstructorCopiesLikeStrncpy) {
    // Offset 1 leaves only "bc", and the count of 5 is filled up with three NULs and becomes the
    // length. That is why the string differs from a plain "bc" of length 2.
    const String s("abc", 1, 5);
    EXPECT_EQ(5, s.length());
    EXPECT_EQ(std::string("bc\0\0\0", 5), text(s));
    const String bc("bc");
    EXPECT_FALSE(s.equals(&bc));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: offset=-1}",
              thrown([] { String("abc", -1, -2); }));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: count=-2}",
              thrown([] { String("abc", 0, -2); }));
}

TEST(StringTest, EqualityComparesAllBytes) {
    const String empty;
    const String fromLiteral("");
    EXPECT_TRUE(empty.equals(&fromLiteral));
    EXPECT_EQ(0, empty.hashCode());
    // NULs inside the length come from setCharAt.
    String a("a-b");
    String b("a-b");
    String c("a-c");
    // The three become a\0b, a\0b and a\0c: the last byte lies behind the NUL, so a comparison
    // that stopped there would call them all equal.
    for (String* s : {&a, &b, &c}) {
        s->setCharAt(1, '\0');
    }
    EXPECT_TRUE(a.equals(&b));
    EXPECT_FALSE(a.equals(&c));
    EXPECT_FALSE(a.equals(nullptr));
    const Object plain;
    EXPECT_FALSE(a.equals(&plain));
    EXPECT_TRUE(String::isInstance(&a));
    EXPECT_FALSE(String::isInstance(&plain));
    EXPECT_FALSE(String::isInstance(nullptr));
}

TEST(StringTest, HashCodeSamplesLongStrings) {
    EXPECT_EQ(97 * 37 * 37 + 98 * 37 + 99, String("abc").hashCode());
    // Expected hash for the lengths 16 and 17 tested below: every second byte with factor 39,
    // where the shorter strings use each byte with factor 37. Unsigned arithmetic lets the sum
    // wrap without undefined behaviour.
    auto sampled = [](const std::string& s, int step) {
        std::uint32_t h = 0;
        for (std::size_t i = 0; i < s.size(); i += step) {
            h = h * 39 + static_cast<unsigned char>(s[i]);
        }
        return static_cast<int>(h);
    };
    const std::string sixteen = "abcdefghijklmnop";
    EXPECT_EQ(sampled(sixteen, 2), String(sixteen.c_str()).hashCode());
    const std::string seventeen = "abcdefghijklmnopq";
    EXPECT_EQ(sampled(seventeen, 2), String(seventeen.c_str()).hashCode());
    // Bytes from 0x80 up count as 128 to 255 on every build.
    EXPECT_EQ(0xE9 * 37 + 0xFF, String("\xE9\xFF").hashCode());
    std::uint32_t fifteen = 0;
    // Fifteen is the longest length here that still uses each byte; the sum exceeds 32 bits and
    // wraps.
    for (int i = 0; i < 15; ++i) {
        fifteen = fifteen * 37 + 0x80;
    }
    EXPECT_EQ(static_cast<int>(fifteen), String(std::string(15, '\x80').c_str()).hashCode());
}

TEST(StringTest, IndexChecks) {
    const String five("hello");
    EXPECT_EQ('e', five.charAt(1));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: index=5}",
              thrown([&] { five.charAt(5); }));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: index=-1}",
              thrown([&] { five.charAt(-1); }));
    String mutableFive(five);
    mutableFive.setCharAt(0, 'j');
    EXPECT_EQ("jello", text(mutableFive));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: index=5}",
              thrown([&] { mutableFive.setCharAt(5, 'x'); }));
    EXPECT_EQ("hello", text(five));
}

TEST(StringTest, Substring) {
    const String s("hello");
    EXPECT_EQ("", text(s.substring(2, 2)));
    EXPECT_EQ("ell", text(s.substring(1, 4)));
    EXPECT_EQ("llo", text(s.substring(2)));
    EXPECT_EQ("hello", text(s.substring(0, 5)));
    EXPECT_EQ("Exception {message: String::substring: endIndex < beginIndex}",
              thrown([&] { s.substring(3, 2); }));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::substring: endIndex=6}",
              thrown([&] { s.substring(0, 6); }));
    // The end 9 is bad too, but the beginning is checked first.
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::substring: beginIndex=-1}",
              thrown([&] { s.substring(-1, 9); }));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::substring: beginIndex=6}",
              thrown([&] { s.substring(6); }));
    // A NUL in the range turns the rest of the result into NULs.
    String withNul("a-bc");
    withNul.setCharAt(1, '\0');
    EXPECT_EQ(std::string("a\0\0", 3), text(withNul.substring(0, 3)));
}

TEST(StringTest, GetCharsAndToCharArray) {
    const String s("hello");
    char out[8] = "-------";
    // Copies 'e', 'l', 'l' to positions 2 to 4 and adds no NUL, so the dashes behind them remain.
    s.getChars(1, 4, out, 2);
    EXPECT_STREQ("--ell--", out);
    s.getChars(2, 2, out, 0);
    EXPECT_STREQ("--ell--", out);
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::getChars: srcBegin=6}",
              thrown([&] { s.getChars(6, 6, out, 0); }));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::getChars: srcEnd=-1}",
              thrown([&] { s.getChars(0, -1, out, 0); }));
    EXPECT_EQ("Exception {message: String::getChars: srcEnd < srcBegin}",
              thrown([&] { s.getChars(3, 2, out, 0); }));
    // The caller owns the array and must release it with delete[], which this unique_ptr does.
    const std::unique_ptr<char[]> array(s.toCharArray());
    EXPECT_STREQ("hello", array.get());
}

TEST(StringTest, TrimKeepsOnlyGraphicEnds) {
    // Blanks, tabs and bytes from 0x80 up are cut off at both ends but kept inside. The literals
    // are split because a hex escape would swallow a following 'a' or 'b' as another digit.
    struct Case {
        std::string in, out;
    } cases[] = {
        {" \t \t ", ""},
        {"ab", "ab"},
        {"  a b\t", "a b"},
        {"\x80"
         "a\xFF"
         "b\xFF",
         "a\xFF"
         "b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const String s(c.in.data(), 0, static_cast<int>(c.in.size()));
        EXPECT_EQ(c.out, text(s.trim())) << c.in;
    }
    String nulFirst("-x\n");
    nulFirst.setCharAt(0, '\0');
    EXPECT_EQ("x", text(nulFirst.trim()));
}

TEST(StringTest, CaseMappingAndReverseTouchOnlyAscii) {
    // 0xC0 and 0xE0 differ by 0x20 just as 'A' and 'a' do, so a mapping by that offset alone would
    // change them. Reversal goes byte by byte.
    const String s("Az\xC0\xE0 9");
    EXPECT_EQ("az\xC0\xE0 9", text(s.toLowerCase()));
    EXPECT_EQ("AZ\xC0\xE0 9", text(s.toUpperCase()));
    EXPECT_EQ("9 \xE0\xC0zA", text(s.reverse()));
    EXPECT_EQ("", text(String().reverse()));
}

TEST(StringTest, PrefixSuffixAndRegions) {
    const String s("hello");
    EXPECT_TRUE(s.startsWith("he"));
    EXPECT_TRUE(s.startsWith("llo", 2));
    EXPECT_TRUE(s.startsWith("", 5));
    EXPECT_FALSE(s.startsWith("o", 5));
    // An offset behind the end gives false even for an empty prefix, while a negative one throws.
    EXPECT_FALSE(s.startsWith("", 6));
    // Adding the prefix length to INT_MAX would overflow, so the range test must avoid that sum.
    EXPECT_FALSE(s.startsWith("x", INT_MAX));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::startsWith: offset=-1}",
              thrown([&] { s.startsWith("", -1); }));
    EXPECT_TRUE(s.endsWith("llo"));
    EXPECT_TRUE(s.endsWith(""));
    EXPECT_FALSE(s.endsWith("hhello"));
    EXPECT_FALSE(s.endsWith("hel"));

    EXPECT_TRUE(s.regionMatches(1, "xell", 1, 3));
    EXPECT_TRUE(s.regionMatches(5, "", 0, 0));
    EXPECT_FALSE(s.regionMatches(0, "help", 0, 4));
    // 3 + 3 runs past the length of 5. The region must fit in both strings, or the call throws
    // instead of answering false.
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::regionMatches: thisOffset}",
              thrown([&] { s.regionMatches(3, "hello", 0, 3); }));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::regionMatches: otherOffset}",
              thrown([&] { s.regionMatches(0, "he", 1, 2); }));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::regionMatches: thisOffset}",
              thrown([&] { s.regionMatches(-1, "he", 0, 1); }));
}

TEST(StringTest, SearchesStopAtTheFirstNul) {
    const String s("abcabc");
    EXPECT_EQ(1, s.indexOf('b'));
    EXPECT_EQ(4, s.indexOf('b', 2));
    EXPECT_EQ(-1, s.indexOf('x'));
    EXPECT_EQ(6, s.indexOf('\0'));
    EXPECT_EQ(4, s.lastIndexOf('b'));
    EXPECT_EQ(-1, s.lastIndexOf('x'));
    EXPECT_EQ(-1, String().lastIndexOf('a'));
    // An empty string answers -1 for a start index of 5, though "abc" below throws for 3.
    EXPECT_EQ(-1, String().indexOf('a', 5));
    const String abc("abc");
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::indexOf: fromIndex=3}",
              thrown([&] { abc.indexOf('a', 3); }));
    EXPECT_EQ("StringIndexOutOfBoundsException {message: String::indexOf: fromIndex=-1}",
              thrown([&] { abc.indexOf('a', -1); }));
    String nul("ab-ab");
    nul.setCharAt(2, '\0');
    // The search starts on the NUL and ends there, so the 'b' at index 4 is not found.
    EXPECT_EQ(-1, nul.indexOf('b', 2));
    EXPECT_EQ(1, nul.lastIndexOf('b'));
    EXPECT_EQ(2, nul.indexOf('\0'));
    // A byte from 0x80 up is found whatever the sign of char.
    EXPECT_EQ(1, String("a\xF0").indexOf('\xF0'));
}

TEST(StringTest, AssignmentAndAppendCopyDeeply) {
    String s("ab");
    s = s;
    EXPECT_EQ("ab", text(s));
    // Source and target are the same object: the old text must still be readable while the doubled
    // one is built.
    s += s;
    EXPECT_EQ("abab", text(s));
    String t(s);
    t.setCharAt(0, 'X');
    EXPECT_EQ("abab", text(s));
    t = "new";
    EXPECT_EQ("new", text(t));

    const Object plain;
    String all;
    all += 'c';
    all += "-";
    all += -7;
    all += 7L;
    all += 8u;
    all += String("s");
    all.append("xyz", 1, 1);
    all += *static_cast<const Object*>(&s);
    EXPECT_EQ("c--778syabab", text(all));
    // The chain starts from a String because adding an int to a bare literal would move its
    // pointer.
    EXPECT_EQ("v=1,2,3!", text(String("v=") + 1 + "," + 2L + "," + 3u + '!'));
    EXPECT_EQ("abab" + text(plain.toString()), text(String("") + s + plain));
}

TEST(StringTest, CloneAndToStringCopy) {
    const String s("abc");
    // clone returns a new object that the caller must delete; equality here goes by content.
    const std::unique_ptr<Object> c(s.clone());
    EXPECT_TRUE(s.equals(c.get()));
    EXPECT_EQ("String", text(c->getClassName()));
    EXPECT_EQ("abc", text(s.toString()));
    EXPECT_EQ("abc", text(String::valueOf(s)));
}

TEST(StringTest, PrintingStopsAtNulAndWritesNullForNone) {
    std::ostringstream os;
    String s("ab-cd");
    s.setCharAt(2, '\0');
    const String* none = nullptr;
    const Object* noObject = nullptr;
    const Object* asObject = &s;
    os << &s << '|' << none << '|' << noObject << '|' << asObject;
    EXPECT_EQ("ab|null|null|ab", os.str());
}

TEST(ObjectTest, DefaultsUseIdentityAndTheAddress) {
    const Object o;
    const Object other;
    EXPECT_TRUE(o.equals(&o));
    EXPECT_FALSE(o.equals(&other));
    EXPECT_EQ(addressAsInt(&o), o.hashCode());
    EXPECT_EQ("Object@" + std::to_string(addressAsInt(&o)), text(o.toString()));
    const std::unique_ptr<Object> c(o.clone());
    EXPECT_EQ("Object", text(c->getClassName()));
    // Identity decides for a plain Object, so even its own clone differs, unlike a String's.
    EXPECT_FALSE(o.equals(c.get()));
}

}  // namespace
