/*
 * Lets tests run a real CipUpdate against a scripted CIP on a fake clock. archiveWith unpacks the
 * files, then runUpdate fills in the request, starts the update and waits. Meanwhile each message
 * the update queues arrives in ScriptedCip::queueBytes, which records it and feeds the script's
 * requests straight back into the update on the same thread. Afterwards replyCode and
 * messagesToCip read that record.
 */
#include "CipUpdateFixture.h"

#include <filesystem>
#include <thread>

#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/Transfer.h"
#include "dezedu/WireBytes.h"
#include "diag/Debug.h"
#include "sim/fixtures/TarBuilder.h"

namespace cipupdatetest {

namespace {

// Measured on the real steady clock, not the fake one, so that an update that hangs fails the test
// instead of blocking it.
constexpr auto END_BOUND = std::chrono::seconds(20);

Bytes wireOf(const Packet& packet) {
    Bytes bytes(static_cast<std::size_t>(packet.getStreamSize()));
    packet.toStream(bytes.data());
    return bytes;
}

}  // namespace

const UID CipUpdateTest::self = sim::testUid(UID::KEL, 1);
const UID CipUpdateTest::cip = sim::testUid(UID::CIP, 2);
const UID CipUpdateTest::requester = sim::testUid(UID::MSA, 3);

Bytes blockRequest(int block) {
    // The number goes high byte first: block 300 is 0x012C and gives 0x01, 0x2C. The data begins
    // at byte 7, which puts these two at bytes 9 and 10.
    const std::uint8_t data[] = {0x83, 0x12, static_cast<std::uint8_t>(block >> 8),
                                 static_cast<std::uint8_t>(block)};
    return wireOf(TransferSendKel(1, 0, 4, data));
}

Bytes shortRequest() {
    const std::uint8_t data[] = {0x83, 0x12};
    return wireOf(TransferSendKel(1, 0, 2, data));
}

Bytes Sent::data() const {
    // Nothing beyond the seven leading bytes gives empty data, so the comparisons in isStart and
    // isEnd are simply false for a short message.
    return bytes.size() > 7 ? Bytes(bytes.begin() + 7, bytes.end()) : Bytes();
}

bool Sent::isStart(std::uint8_t subType) const {
    return type() == TransferSend::TYPE && data() == Bytes{1, subType};
}

bool Sent::isEnd() const {
    return type() == TransferSend::TYPE && data() == Bytes{1, 0x14};
}

bool Sent::isBlock() const {
    // The size is tested first because the sub-type and number are read from the first four data
    // bytes. A block without file bytes still counts as one.
    return type() == TransferSend::TYPE && data().size() >= 4 && data()[0] == 0x83;
}

int Sent::blockNumber() const {
    const Bytes d = data();
    // at() throws on a message too short to hold a number. 0x01 and 0x2C give 300.
    return d.at(2) << 8 | d.at(3);
}

Bytes Sent::fileBytes() const {
    // Valid only where isBlock() holds: with fewer than four data bytes the range would start past
    // its end.
    const Bytes d = data();
    return Bytes(d.begin() + 4, d.end());
}

int RecordingScan::disableScanOnPort(int port) {
    std::lock_guard<std::mutex> guard(lock_);
    // Recorded before the answer is chosen, so refused calls appear in the list too.
    calls_.push_back("disable " + std::to_string(port));
    return refuseDisable ? 0 : 1;
}

int RecordingScan::enableScanOnPort(int port) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("enable " + std::to_string(port));
    return refuseEnable ? 0 : 1;
}

std::vector<std::string> RecordingScan::calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

// The fixture declares its link before its update, so the update is not yet constructed here: the
// reference may be kept but not used.
ScriptedCip::ScriptedCip(CipUpdate& update) : update_(update) {
    OutboundQueue::install(this);
}

ScriptedCip::~ScriptedCip() {
    OutboundQueue::install(nullptr);
}

void ScriptedCip::setScript(Script script) {
    std::lock_guard<std::mutex> guard(lock_);
    script_ = std::move(script);
}

void ScriptedCip::queueBytes(int port, int length, const std::uint8_t* bytes) {
    Sent message{port, Bytes(bytes, bytes + length), platform::clock().now()};
    // The script is copied under the lock and run after its release. A script may then call sent()
    // or setScript(), and the update may queue another message from within queueBytes, without
    // deadlocking on this non-recursive mutex.
    Script script;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sent_.push_back(message);
        script = script_;
    }
    // Messages to other ports, such as the final reply, are recorded but get no answer.
    if (port != CIP_PORT) return;
    for (const Bytes& request : script(message)) {
        update_.queueBytes(CIP_PORT, static_cast<int>(request.size()), request.data());
    }
}

std::vector<Sent> ScriptedCip::sent() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
}

std::vector<Bytes> ScriptedCip::wellBehaved(const Sent& message) {
    if (message.isStart(0x11) || message.isStart(0x1A)) return {blockRequest(0)};
    // It asks for the next number even after the last block, leaving it to the update to see that
    // the file has ended.
    if (message.isBlock()) return {blockRequest(message.blockNumber() + 1)};
    return {};
}

CipUpdateTest::CipUpdateTest() {
    // The fake clock is in force from here until after the update and the link are destroyed, as
    // members go in reverse order.
    useClock_.emplace(clock_);
    root_.writeFile(CipUpdate::TAR, TAR_STAND_IN, 0755);
    // The board's upload folder.
    std::filesystem::create_directories(root_.path() + CipUpdate::UPLOAD_FOLDER);
}

CipUpdateTest::~CipUpdateTest() {
    // A test that stopped early may leave the update running; it gets time to end while the link
    // and the clock still exist.
    const auto deadline = std::chrono::steady_clock::now() + END_BOUND;
    while (update_.isUpdating() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The switches are the program's: a test that sets one leaves it to no other.
    Debug::instance().clearSwitches();
}

void CipUpdateTest::archiveWith(const std::vector<std::pair<std::string, std::string>>& files) {
    sim::TarBuilder archive;
    for (const auto& [name, content] : files) archive.file(name, content);
    archive.writeTo(CipUpdate::ARCHIVE);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(1, update_.untarAndVerifyUpdateFiles());
}

void CipUpdateTest::runUpdate() {
    update_.setCipName(UnicodeString(std::string("Server")));
    update_.setTargetUid(cip);
    update_.setRequesterUid(requester);
    update_.setTargetPort(CIP_PORT);
    update_.setReplyPort(REPLY_PORT);
    ASSERT_EQ(1, update_.startUpdate());
    const auto deadline = std::chrono::steady_clock::now() + END_BOUND;
    while (update_.isUpdating() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(update_.isUpdating()) << "the update did not end";
}

std::optional<int> CipUpdateTest::replyCode() const {
    std::optional<int> code;
    for (const Sent& message : link_.sent()) {
        // Replies are picked by type and not by port, so one sent to the wrong port is noticed by
        // the check below.
        if (message.type() != SoftwareUpgrade::TYPE) continue;
        EXPECT_FALSE(code) << "a second reply";
        EXPECT_EQ(REPLY_PORT, message.port);
        const SoftwareUpgradeKel reply(
            WireBytes(message.bytes.data(), static_cast<int>(message.bytes.size())));
        EXPECT_EQ(requester, reply.getDestination());
        EXPECT_EQ(cip, reply.getTargetUid());
        code = static_cast<int>(reply.getPurpose());
    }
    return code;
}

std::vector<Sent> CipUpdateTest::messagesToCip() const {
    std::vector<Sent> toCip;
    for (const Sent& message : link_.sent()) {
        if (message.port == CIP_PORT) toCip.push_back(message);
    }
    return toCip;
}

std::string fileOf(std::size_t size, char seed) {
    std::string content(size, '\0');
    // The i / 128 term keeps blocks apart: with i * 7 alone, bytes 256 apart would differ by 1792
    // = 7 * 256 and be equal as chars. With it they differ by 2, so a block sent in place of
    // another is detected.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(seed + i * 7 + i / 128);
    return content;
}

}  // namespace cipupdatetest
