#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/DynamicDB.h"
#include "dezedu/UID.h"
#include "sim/fixtures/dezedu/RecordingQueue.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/handling/UnitUids.h"

namespace keltest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr auto uid = &sim::testUid;

// The text the arguments print, for the lines a test expects.
template <class... Parts>
std::string text(const Parts&... parts) {
    std::ostringstream os;
    (os << ... << parts);
    return os.str();
}

// An addressed message of `size` bytes with its length byte right and zeros after the UIDs.
Bytes addressed(std::uint32_t type, int size, const UID& destination, const UID& source);
// A message without addresses of `size` bytes with its length byte right.
Bytes plain(std::uint32_t type, int size);

// A unit of 4 DOV-side and 4 CIP-side ports with every trace on, its own UID
// `self`, and the messages it sends recorded:
//   1 dovA, 2 dovB, 3 kelUp1, 4 kelUp2 (units upstream),
//   129 cipA, 130 kelDown1 (reaches cipR), 131 kelDown2 (reaches cipR, cipS), 132 nothing.
// The live database and the route state are emptied again after each test.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the factory writes while it takes the bytes from the port.
    static std::string receive(const Bytes& bytes, int port);
    // Takes the four units away again.
    void disconnectUnits();

    std::vector<int> sentPorts() const;

    // Received from `sender` on the port, as the factory hands it over.
    template <class Message>
    static int from(const UID& sender, int port, Message message) {
        message.setUids(self, sender);
        message.setPort(static_cast<std::uint32_t>(port));
        return message.process();
    }

    // The messages queued since the last call.
    std::vector<sim::RecordingQueue::Sent> takeSent();
    // The one reply queued since the last call, on the port; empty (and a
    // failure) when there is none, or more, or it went elsewhere.
    Bytes onlyReply(int port);

    DynamicDB& db_ = DynamicDB::instance();
    sim::RecordingQueue queue_;
    sim::ScopedIdentity identity_{self};
};

}  // namespace keltest
