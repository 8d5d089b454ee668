/*
 * Builds the byte messages the tests send and puts a small unit into the live database, which is
 * shared by the whole process and so has to be emptied after each test. A test sends bytes with
 * receive(), which returns the trace, and then reads the outgoing packets from queue_, either
 * leaving them there with sentPorts() or removing them with takeSent() and onlyReply().
 */
#include "FactoryFixture.h"

#include "diag/Debug.h"
#include "handling/PFKel.h"
#include "sim/fixtures/core/CoreTearDown.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace keltest {

// The destination fills bytes 4 to 11 and the source bytes 12 to 19, so size must be at least 20
// or the writes run past the buffer.
Bytes addressed(std::uint32_t type, int size, const UID& destination, const UID& source) {
    Bytes bytes = plain(type, size);
    destination.getBytes(bytes.data() + 4);
    source.getBytes(bytes.data() + 12);
    return bytes;
}

Bytes plain(std::uint32_t type, int size) {
    Bytes bytes(static_cast<std::size_t>(size), 0);
    bytes[0] = bytes[1] = 0x60;
    // The length byte leaves out the first three bytes: a message of 20 bytes carries 17. Sizes
    // above 258 do not fit and would wrap.
    bytes[2] = static_cast<std::uint8_t>(size - 3);
    bytes[3] = static_cast<std::uint8_t>(type);
    return bytes;
}

namespace {

Link* newLink(int port, const UID& id) {
    return new Link(port, 1, new Device(id, sim::unicodeText("device")));
}

}  // namespace

void FactoryTest::SetUp() {
    db_.setPortMap(PortMap(4, 4));
    // A failed ASSERT leaves SetUp at once; GoogleTest then skips the test body but still runs
    // TearDown.
    ASSERT_EQ(1, db_.addConnectedDov(1, newLink(1, dovA)));
    ASSERT_EQ(1, db_.addConnectedDov(2, newLink(2, dovB)));
    ASSERT_EQ(1, db_.addConnectedKel(3, newLink(3, kelUp1)));
    ASSERT_EQ(1, db_.addConnectedKel(4, newLink(4, kelUp2)));
    ASSERT_EQ(1, db_.addConnectedCip(129, newLink(129, cipA)));
    ASSERT_EQ(1, db_.addConnectedKel(130, newLink(130, kelDown1)));
    ASSERT_EQ(1, db_.addConnectedKel(131, newLink(131, kelDown2)));
    ASSERT_EQ(1, db_.remoteCipConnected(130, cipR, sim::unicodeText("r")));
    // cipR is reported through both 130 and 131, which gives it two ways, whereas cipS has only
    // 131.
    ASSERT_EQ(1, db_.remoteCipConnected(131, cipR, sim::unicodeText("r")));
    ASSERT_EQ(1, db_.remoteCipConnected(131, cipS, sim::unicodeText("s")));
    // Tests match on trace text, so these switches must be on before receive() is called.
    for (int id : {Debug::CRITICAL_ERRORS, Debug::DEZEDU_LEVEL1, Debug::DEZEDU_LEVEL2}) {
        Debug::instance().addSwitch(id);
    }
}

void FactoryTest::TearDown() {
    Debug::instance().clearSwitches();
    coretest::endRouteHandling({dovA, dovB});
    coretest::emptyLiveDatabase();
}

std::string FactoryTest::receive(const Bytes& bytes, int port) {
    // GoogleTest allows one stdout capture at a time, so receive() must not be called inside
    // another capture.
    testing::internal::CaptureStdout();
    PFKel::instance().createPacket(static_cast<int>(bytes.size()), port, bytes.data());
    return testing::internal::GetCapturedStdout();
}

void FactoryTest::disconnectUnits() {
    for (int port : {3, 4, 130, 131}) {
        Link* link = db_.getLink(port);
        ASSERT_NE(nullptr, link);
        // The CIPs a unit reported name it: they go before its link does.
        for (const DynamicDB::RemoteCip& cip : db_.getRemoteCipsOfKel(link->getDeviceUid()))
            db_.remoteCipDisconnected(port, cip.first);
        ASSERT_EQ(1, db_.removeConnectedKel(link));
        ASSERT_EQ(1, db_.removeLink(port));
    }
}

std::vector<int> FactoryTest::sentPorts() const {
    std::vector<int> ports;
    for (const auto& sent : queue_.sent) ports.push_back(sent.port);
    return ports;
}

std::vector<sim::RecordingQueue::Sent> FactoryTest::takeSent() {
    std::vector<sim::RecordingQueue::Sent> sent = std::move(queue_.sent);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly.
    queue_.sent.clear();
    return sent;
}

Bytes FactoryTest::onlyReply(int port) {
    const std::vector<sim::RecordingQueue::Sent> sent = takeSent();
    // The size is tested first, so sent[0] is never read from an empty list.
    if (sent.size() != 1 || sent[0].port != port) {
        ADD_FAILURE() << sent.size() << " replies";
        return {};
    }
    return sent[0].bytes;
}

}  // namespace keltest
