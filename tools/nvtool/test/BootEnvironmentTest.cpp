/*
 * Checks the boot environment image, its checksum and the line parser in memory, without running
 * the tool. The environment tests build an image, either entry by entry through append or byte by
 * byte, then change it with set and compare the entries read back. Two of them use areas without a
 * closing NUL, where a walk over the list has to stop at the end of the image.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/nvtool/BootEnvironment.h"
#include "tools/nvtool/Crc32.h"
#include "tools/nvtool/VariablesFile.h"

namespace {

using Entries = std::vector<std::string>;

TEST(Crc32Test, MatchesTheStandardCheckValues) {
    const std::string check = "123456789";
    EXPECT_EQ(0xCBF43926u, crc32(reinterpret_cast<const std::uint8_t*>(check.data()), 9));
    // With length 0 the null pointer must not be read.
    EXPECT_EQ(0u, crc32(nullptr, 0));
}

// Splits each entry at its first "=", so every string passed in must contain one. The CRC is
// computed once at the end, after the last append.
BootEnvironment withEntries(const Entries& entries) {
    BootEnvironment env;
    for (const std::string& e : entries) {
        std::size_t eq = e.find('=');
        EXPECT_TRUE(env.append(e.substr(0, eq), e.substr(eq + 1)));
    }
    env.updateCrc();
    return env;
}

TEST(BootEnvironmentTest, SetMovesAVariableToTheEndAndRemovesOnEmptyValue) {
    struct Case {
        const char* name;
        const char* value;
        Entries after;
        // Offset in the image of the first byte the change may touch. The area starts at 4 and
        // each entry takes its length plus a NUL: "a=1" lies at 4, "ab=2" at 8, "c=3" at 13, and
        // the list ends at 17. Removing an entry moves what follows it, so the change starts at
        // the removed entry; a new name starts at 17.
        std::size_t changedFrom;
    } cases[] = {
        {"a", "5", {"ab=2", "c=3", "a=5"}, 4},
        {"a", "", {"ab=2", "c=3"}, 4},
        {"ab", "9", {"a=1", "c=3", "ab=9"}, 8},
        {"c", "", {"a=1", "ab=2"}, 13},
        {"new", "x", {"a=1", "ab=2", "c=3", "new=x"}, 17},
        {"gone", "", {"a=1", "ab=2", "c=3"}, 17},
    };
    for (const Case& c : cases) {
        BootEnvironment env = withEntries({"a=1", "ab=2", "c=3"});
        BootEnvironment::Change change = env.set(c.name, c.value);
        EXPECT_TRUE(change.fits) << c.name;
        EXPECT_EQ(c.changedFrom, change.changedFrom) << c.name;
        EXPECT_EQ(c.after, env.entries()) << c.name;
    }
}

TEST(BootEnvironmentTest, EntriesMustLeaveRoomForTheClosingNul) {
    BootEnvironment env;
    // 4 + 1 + 1 + 1016 + 1 = 1023: one byte left, exactly the closing NUL.
    EXPECT_TRUE(env.append("n", std::string(1016, 'v')));
    EXPECT_FALSE(env.append("m", "w"));
    BootEnvironment full = env;
    EXPECT_FALSE(env.set("m", "w").fits);
    EXPECT_EQ(full.image(), env.image());
    // The old entry's space counts as free when its replacement is measured, so a full environment
    // can still be changed to a shorter value.
    EXPECT_TRUE(env.set("n", "short").fits);
}

TEST(BootEnvironmentTest, WalksStopAtTheEndOfAnUnterminatedArea) {
    BootEnvironment::Image image;
    image.fill('x');
    BootEnvironment env(image);
    // Without a NUL anywhere, the whole area reads as one long entry.
    EXPECT_EQ(1u, env.entries().size());
    std::string value;
    EXPECT_FALSE(env.find("y", &value));
    EXPECT_FALSE(env.set("y", "1").fits);
    EXPECT_FALSE(env.valid());
}

TEST(BootEnvironmentTest, AnUnterminatedLastEntryEndsAtTheEndOfTheArea) {
    // "a=1111", then "b=xxx..." running to the last byte without its NUL.
    BootEnvironment::Image image;
    const std::string first("a=1111\0", 7);
    std::copy(first.begin(), first.end(), image.begin() + BootEnvironment::AREA);
    std::fill(image.begin() + BootEnvironment::AREA + first.size(), image.end(), 'x');
    image[BootEnvironment::AREA + first.size()] = 'b';
    image[BootEnvironment::AREA + first.size() + 1] = '=';
    // The last entry as it should be read: 1024 - 4 - 7 = 1013 bytes.
    const std::string tail(reinterpret_cast<const char*>(image.data()) + 4 + first.size(),
                           BootEnvironment::SIZE - 4 - first.size());

    // The last case does not fit once the tail gets its NUL.
    struct Case {
        // Without the old "a", the tail and its new NUL end at 4 + 1014 = 1018. "a=2" with its NUL
        // ends at 1022 and leaves room for the closing NUL, while "a=123" ends at 1024 and leaves
        // none.
        const char* value;
        bool fits;
        Entries after;
        const char* found;
    } cases[] = {
        {"2", true, {tail, "a=2"}, "2"},
        {"", true, {tail}, nullptr},
        {"123", false, {"a=1111", tail}, "1111"},
    };
    for (const Case& c : cases) {
        BootEnvironment env(image);
        EXPECT_EQ(c.fits, env.set("a", c.value).fits) << c.value;
        EXPECT_EQ(c.after, env.entries()) << c.value;
        std::string value;
        EXPECT_EQ(c.found != nullptr, env.find("a", &value)) << c.value;
        EXPECT_EQ(c.found != nullptr ? c.found : "", value) << c.value;
    }
}

TEST(VariablesFileTest, ParseSplitsAtTheFirstEqualsSign) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        const char* value;
    } cases[] = {
        {"name \t= \tvalue x", true, "name", "value x"},
        {"a=b=c", true, "a", "b=c"},
        {"=value", false, "", ""},
        {"name=", false, "", ""},
        {"name=  ", false, "", ""},
        {"no equals", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string name, value;
        EXPECT_EQ(c.ok, VariablesFile::parse(c.line, &name, &value)) << c.line;
        // On failure the outputs are not compared.
        if (c.ok) {
            EXPECT_EQ(c.name, name);
            EXPECT_EQ(c.value, value);
        }
    }
}

}  // namespace
