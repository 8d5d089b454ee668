/*
 * Feeds random buffers to the received kinds: each is built and printed, and if whole it is
 * written out, read again and written a second time. The two written forms are compared with each
 * other, not with the random input, which may hold bytes that a message does not keep.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "MessageTestSupport.h"
#include "diag/Debug.h"

namespace dezedutest {
namespace {

// Random bytes into every message class: no read past the bytes given (the
// sanitizers watch the exactly sized buffers), and a message once read writes
// back bytes that read again to the same bytes.
TEST(FuzzTest, RandomBytesNeverOverrunAndReadBackStably) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    // A fixed seed and plain remainders give the same inputs on every run, so a failure can be
    // repeated.
    std::mt19937 random(20261217);
    testing::internal::CaptureStdout();
    for (const ReceivedKind& kind : receivedKinds()) {
        for (int round = 0; round < 300; ++round) {
            const int size =
                static_cast<int>(random() % static_cast<unsigned>(kind.layoutSize * 3 + 60));
            auto bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
            for (int i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(random());
            // Even rounds carry the code of the kind; odd rounds leave a random one in its place.
            if (size > 3 && round % 2 == 0) bytes[3] = static_cast<std::uint8_t>(kind.type);

            DezeduPrintFilter::instance().setMask(random() % 16);
            const auto packet = kind.build(WireBytes(bytes.get(), size));
            std::ostringstream os;
            kind.print(os, *packet);
            // A message that is not whole has been tested by reading and printing it; it is not
            // written.
            if (!packet->isWhole()) continue;

            const int outSize = packet->getStreamSize();
            auto out = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(outSize));
            packet->toStream(out.get());
            const auto again = kind.build(WireBytes(out.get(), outSize));
            ASSERT_TRUE(again->isWhole()) << kind.name;
            ASSERT_EQ(outSize, again->getStreamSize()) << kind.name;
            auto second = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(outSize));
            again->toStream(second.get());
            ASSERT_TRUE(std::equal(out.get(), out.get() + outSize, second.get())) << kind.name;
        }
    }
    // The filter is one shared instance, so the last random mask would otherwise stay in force for
    // later tests.
    DezeduPrintFilter::instance().setMask(DezeduPrintFilter::ALL);
    testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace dezedutest
