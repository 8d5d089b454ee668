/*
 * Checks how StringTokenizer cuts text into tokens, mostly through tokens(), which empties a
 * tokenizer and verifies its end state. One table covers plain splitting and returned delimiters;
 * the later tests change the delimiter set midway and put a NUL in the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/StringTokenizer.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

std::vector<std::string> tokens(StringTokenizer& t) {
    std::vector<std::string> out;
    // Counted once before the loop: countTokens reports what is left, so calling it in the
    // condition would stop halfway.
    const int counted = t.countTokens();
    for (int i = 0; i < counted; ++i) {
        out.push_back(text(t.nextToken()));
    }
    EXPECT_EQ(0, t.countTokens());
    EXPECT_EQ("NoSuchElementException {message: StringTokenizer::nextToken}",
              thrown([&] { t.nextToken(); }));
    return out;
}

TEST(StringTokenizerTest, SplitsAtDelimiters) {
    // With ret false, runs of delimiters leave no empty tokens; with true each delimiter is a
    // token of its own, so "a,,b" gives four.
    struct Case {
        std::string str, delims;
        bool ret;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,,b", ",", false, {"a", "b"}},
        {"a,,b", ",", true, {"a", ",", ",", "b"}},
        {",;,", ",;", false, {}},
        {",;,", ",;", true, {",", ";", ","}},
        {"a b,c", "", false, {"a b,c"}},
        {"", ",", false, {}},
        {" one  two\tthree ", " \t", false, {"one", "two", "three"}},
        {"x\xE9y", "\xE9", false, {"x", "y"}},
    };
    for (Case& c : cases) {
        StringTokenizer t(c.str.c_str(), c.delims.c_str(), c.ret);
        EXPECT_EQ(c.expected, tokens(t)) << c.str;
    }
}

TEST(StringTokenizerTest, NewDelimitersApplyFromTheCurrentPosition) {
    StringTokenizer t("a,b;c,d", ",", false);
    EXPECT_EQ("a", text(t.nextToken()));
    // The comma after "a" is no delimiter any more.
    EXPECT_EQ(",b", text(t.nextToken(";")));
    // The new set stays in force: split at "," the rest would be two tokens.
    EXPECT_EQ(1, t.countTokens());
    EXPECT_EQ("c,d", text(t.nextToken()));
}

TEST(StringTokenizerTest, NulInTheTextIsADelimiterOfAnyNonEmptySet) {
    String s("a-b");
    s.setCharAt(1, '\0');
    StringTokenizer withSet(s, ",", false);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), tokens(withSet));
    StringTokenizer withoutSet(s, "", false);
    // A token is a substring, so the characters after its NUL are NULs too.
    EXPECT_EQ((std::vector<std::string>{std::string("a\0\0", 3)}), tokens(withoutSet));
}

}  // namespace
