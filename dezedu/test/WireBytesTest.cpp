#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "dezedu/WireBytes.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::unicodeText;

// One field of every kind, described once for both directions as the
// messages describe theirs.
struct Sample {
    std::uint32_t small = 0;
    std::uint8_t narrow = 0;
    std::uint32_t yes = 0;
    std::uint32_t number = 0;
    UID uid;
    UnicodeString name;
    Link link;
    Route route;
    std::array<std::uint8_t, 3> run{};

    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire) {
        wire.byte(self.small).byte(self.narrow).flag(self.yes).word16(self.number).reserved(2);
        wire.uid(self.uid).name(self.name).link(self.link).route(self.route).raw(self.run);
    }
};

constexpr int SAMPLE_SIZE = 1 + 1 + 1 + 2 + 2 + 8 + 30 + 12 + 8 + 3;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Sample filledSample() {
    Sample sample;
    sample.small = 0x1FF;
    sample.narrow = 0x80;
    sample.yes = 0x100;  // a zero low byte: a flag written as its low byte would read as false
    sample.number = 0xBEEF;
    sample.uid = UID(1, 2, 3, 0x12, 0x34, 0x56, 0x10, 7);
    sample.name = unicodeText("ab");
    const std::uint8_t linkBytes[] = {0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2};
    sample.link = Link(linkBytes);
    sample.route = Route(2, 0x82, 5, 1);
    sample.run = {9, 0, 0xFF};
    return sample;
}

// The filled sample written through a writer of `size` bytes over
// SAMPLE_SIZE bytes of 0xEE; the writer moves past every field.
Bytes writtenSample(int size) {
    Bytes out(SAMPLE_SIZE, 0xEE);
    WireWriter writer(out.data(), size);
    Sample::fields(static_cast<const Sample&>(filledSample()), writer);
    EXPECT_EQ(SAMPLE_SIZE, writer.position());
    return out;
}

// What a reader of the bytes leaves in `sample`; the reader moves past every
// field, and nothing is left to read.
Sample readSample(Sample sample, const std::uint8_t* bytes, int size) {
    WireReader reader(WireBytes(bytes, size));
    Sample::fields(sample, reader);
    EXPECT_EQ(SAMPLE_SIZE, reader.position());
    EXPECT_EQ(0, reader.remaining());
    return sample;
}

TEST(WireBytesTest, OneLayoutWritesItsFieldsInOrderAndReadsThemBack) {
    const Bytes out = writtenSample(SAMPLE_SIZE);
    Bytes name(30, 0);
    name[1] = 'a';
    name[3] = 'b';
    const Bytes expected = Bytes{0xFF, 0x80, 1, 0xBE, 0xEF, 0, 0} +
                           Bytes{1, 2, 3, 0x12, 0x34, 0x56, 0x10, 7} + name +
                           Bytes{0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2} +
                           Bytes{2, 0x82, 5, 1, 0, 0, 0, 0} + Bytes{9, 0, 0xFF};
    EXPECT_EQ(expected, out);

    const Sample back = readSample(Sample(), out.data(), SAMPLE_SIZE);
    EXPECT_EQ(0xFFu, back.small);
    EXPECT_EQ(0x80, back.narrow);
    EXPECT_EQ(1u, back.yes);
    EXPECT_EQ(0xBEEFu, back.number);
    EXPECT_EQ(filledSample().uid, back.uid);
    EXPECT_EQ(unicodeText("ab"), back.name);
    EXPECT_EQ(0x81u, back.link.getPort());
    EXPECT_EQ(3u, back.link.getRemotePort());
    EXPECT_EQ(2, back.link.getCount());
    EXPECT_EQ(0x82u, back.route.getHop(1));
    EXPECT_EQ(1u, back.route.getHop(3));
    EXPECT_EQ((std::array<std::uint8_t, 3>{9, 0, 0xFF}), back.run);
}

TEST(WireBytesTest, ReadingPastTheEndGivesZerosAndStillMovesOn) {
    // An exactly sized heap copy, so a read past it is caught by the sanitizers.
    const Bytes wire = {0x7F, 0x80, 5, 0x12};
    const auto bytes = std::make_unique<std::uint8_t[]>(wire.size());
    std::copy(wire.begin(), wire.end(), bytes.get());

    const Sample sample = readSample(filledSample(), bytes.get(), static_cast<int>(wire.size()));
    EXPECT_EQ(0x7Fu, sample.small);
    EXPECT_EQ(0x80, sample.narrow);
    EXPECT_EQ(1u, sample.yes);
    EXPECT_EQ(0x1200u, sample.number);  // the low byte lay beyond the end
    EXPECT_EQ(UID(), sample.uid);
    EXPECT_TRUE(sample.name.empty());
    EXPECT_EQ(0u, sample.route.getHop(0));
    EXPECT_EQ((std::array<std::uint8_t, 3>{}), sample.run);

    // A run whose count comes from the message keeps only what is there.
    const struct {
        int from;
        int count;
        Bytes kept;
    } runs[] = {
        {1, 2, {0x80, 5}}, {1, 9, {0x80, 5, 0x12}}, {4, 1, {}}, {9, 1, {}}, {0, -1, {}},
    };
    for (const auto& run : runs) {
        std::vector<std::uint32_t> field = {77};
        WireReader from(WireBytes(bytes.get(), 4), run.from);
        from.raw(field, run.count);
        EXPECT_EQ(std::vector<std::uint32_t>(run.kept.begin(), run.kept.end()), field)
            << run.from << " " << run.count;
        EXPECT_EQ(run.from + static_cast<int>(run.kept.size()), from.position());
    }
    EXPECT_EQ(1, WireReader(WireBytes(bytes.get(), 4), 1).entries(2));
}

TEST(WireBytesTest, AWriterNeverWritesPastItsSize) {
    const Bytes out = writtenSample(5);
    EXPECT_EQ((Bytes{0xFF, 0x80, 1, 0xBE, 0xEF}), Bytes(out.begin(), out.begin() + 5));
    EXPECT_EQ(Bytes(SAMPLE_SIZE - 5, 0xEE), Bytes(out.begin() + 5, out.end()));

    // Variable runs and reserved bytes: each element's low byte, reserved as 0.
    Bytes small(6, 0xEE);
    WireWriter(small.data(), 6).raw(std::vector<std::uint32_t>{0x101, 2}).reserved(2).word16(0x1);
    EXPECT_EQ((Bytes{1, 2, 0, 0, 0, 1}), small);
}

}  // namespace
