/*
 * Builds small tar archives in memory, hands their bytes to listArchiveMembers and checks either
 * the members listed or the words of the refusal. Where the builder's own header will not do,
 * setField patches the first header in place before the listing. namesTopLevelFile is checked on
 * plain strings beside it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "sim/fixtures/TarBuilder.h"
#include "upgrade/ArchiveMembers.h"

namespace {

using testing::HasSubstr;

std::vector<std::uint8_t> bytesOf(const sim::TarBuilder& archive) {
    const std::vector<unsigned char> bytes = archive.bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Rewrites one header field and its sum, as another tar would have written it.
void setField(std::vector<std::uint8_t>& archive, std::size_t offset, const char* value,
              std::size_t size) {
    std::memcpy(archive.data() + offset, value, size);
    // A tar header's sum counts its own eight bytes at 148 as spaces, so they are blanked before
    // adding. Without a fresh sum a patched header could be refused for its sum and not for the
    // field under test.
    std::memset(archive.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += archive[i];
    // Six octal digits and a NUL fill seven bytes; the eighth keeps its space. The largest sum,
    // 512 * 255 = 130560, is 377000 in octal and still fits.
    std::snprintf(reinterpret_cast<char*>(archive.data() + 148), 8, "%06o", sum);
}

TEST(ArchiveMembers, NamesAndKindsAreReadAsTarReadsThem) {
    // 90 + 1 + 50 + 7 = 148 characters, more than the 100 bytes of a header's name field, so the
    // name comes back whole only when the prefix field is joined to it.
    const std::string deep = std::string(90, 'd') + "/" + std::string(50, 'e') + "/cipapp";
    const ArchiveListing listing = listArchiveMembers(bytesOf(sim::TarBuilder()
                                                                  .directory("./")
                                                                  .file("./cipapp", "x")
                                                                  .file("old-style-folder/", "")
                                                                  .file(deep, "y")));
    ASSERT_TRUE(listing.accepted()) << listing.refusal;
    ASSERT_EQ(4u, listing.members.size());
    EXPECT_TRUE(listing.members[0].directory);
    EXPECT_EQ("./cipapp", listing.members[1].name);
    EXPECT_FALSE(listing.members[1].directory);
    EXPECT_TRUE(listing.members[2].directory);
    EXPECT_EQ(deep, listing.members[3].name);

    // One leading "./" is dropped before comparing, and no more: a second one, a folder in front
    // or a trailing slash each make it another name.
    EXPECT_TRUE(namesTopLevelFile("cipapp", "cipapp"));
    EXPECT_TRUE(namesTopLevelFile("./cipapp", "cipapp"));
    EXPECT_FALSE(namesTopLevelFile("././cipapp", "cipapp"));
    EXPECT_FALSE(namesTopLevelFile("sub/cipapp", "cipapp"));
    EXPECT_FALSE(namesTopLevelFile("cipapp/", "cipapp"));
}

TEST(ArchiveMembers, TheGnuFormatKeepsNoPrefixAndTheEndBlockEndsTheListing) {
    std::vector<std::uint8_t> gnu = bytesOf(sim::TarBuilder().file("cipapp", "x"));
    // GNU tar writes "ustar  \0" and keeps other fields where the prefix would be.
    setField(gnu, 257, "ustar  \0", 8);
    // Read as a prefix, these bytes would make the name "../../cipapp".
    setField(gnu, 345, "../..", 5);
    const ArchiveListing listing = listArchiveMembers(gnu);
    ASSERT_TRUE(listing.accepted()) << listing.refusal;
    EXPECT_EQ("cipapp", listing.members.at(0).name);

    // Members after the end blocks are not read, as tar does not read them.
    std::vector<std::uint8_t> hidden = bytesOf(sim::TarBuilder().file("cipapp", "x"));
    const std::vector<std::uint8_t> more = bytesOf(sim::TarBuilder().symlink("cipboot", "/"));
    hidden.insert(hidden.end(), more.begin(), more.end());
    EXPECT_EQ(1u, listArchiveMembers(hidden).members.size());
}

TEST(ArchiveMembers, EachRefusalSaysWhy) {
    EXPECT_THAT(listArchiveMembers(bytesOf(sim::TarBuilder().symlink("a", "b"))).refusal,
                HasSubstr("type '2'"));
    EXPECT_THAT(listArchiveMembers(bytesOf(sim::TarBuilder().file("/a", ""))).refusal,
                HasSubstr("absolute"));
    EXPECT_THAT(listArchiveMembers(bytesOf(sim::TarBuilder().file("a/..", ""))).refusal,
                HasSubstr("leaving"));
    // Two dots count only as a whole path component, so names that merely contain them are
    // accepted.
    EXPECT_TRUE(listArchiveMembers(bytesOf(sim::TarBuilder().file("a..b/..c", ""))).accepted());
    std::vector<std::uint8_t> noSize = bytesOf(sim::TarBuilder().file("a", "x"));
    // Eleven spaces leave the size field without a single octal digit.
    setField(noSize, 124, "           ", 11);
    EXPECT_THAT(listArchiveMembers(noSize).refusal, HasSubstr("size"));
}

}  // namespace
