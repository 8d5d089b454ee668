#include "UpgradeFixture.h"

#include <fstream>

#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace upgradetest {

namespace {

Link* newLink(int port, const UID& id, const char* name = "device") {
    return new Link(port, 1, new Device(id, sim::unicodeText(name)));
}

}  // namespace

void RecordingDov::setPortNum(int port) { calls.push_back(call("setPortNum", port)); }
void RecordingDov::setTargetUid(const UID& target) { calls.push_back(call("setTargetUid", target)); }
void RecordingDov::setReplyPort(int port) { calls.push_back(call("setReplyPort", port)); }
void RecordingDov::setRequesterUid(const UID& requester) { calls.push_back(call("setRequesterUid", requester)); }
int RecordingDov::startUpdate() {
    calls.push_back("startUpdate");
    return started;
}

int RecordingCip::untarAndVerifyUpdateFiles() {
    calls.push_back("untarAndVerifyUpdateFiles");
    return unpacked;
}
void RecordingCip::setCipName(const UnicodeString& name) { calls.push_back(call("setCipName", name)); }
void RecordingCip::setTargetUid(const UID& target) { calls.push_back(call("setTargetUid", target)); }
void RecordingCip::setRequesterUid(const UID& requester) { calls.push_back(call("setRequesterUid", requester)); }
void RecordingCip::setTargetPort(int port) { calls.push_back(call("setTargetPort", port)); }
void RecordingCip::setReplyPort(int port) { calls.push_back(call("setReplyPort", port)); }
int RecordingCip::startUpdate() {
    calls.push_back("startUpdate");
    return started;
}

void LoggedQueue::queueBytes(int port, int length, const std::uint8_t* bytes) {
    sent.push_back({port, Bytes(bytes, bytes + length)});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock().now()).count();
    std::ofstream(log_, std::ios::app) << "queued type " << int{bytes[3]} << " purpose "
                                       << (length > 20 ? int{bytes[20]} : -1) << " at " << ms << " ms\n";
}

const UID UpgradeTest::self = sim::testUid(UID::KEL, 0x40);
const UID UpgradeTest::dovA = sim::testUid(UID::DOV, 1);
const UID UpgradeTest::dovB = sim::testUid(UID::DOV, 2);
const UID UpgradeTest::kelUp = sim::testUid(UID::KEL, 3);
const UID UpgradeTest::cipOnDovSide = sim::testUid(UID::CIP, 4);
const UID UpgradeTest::cipA = sim::testUid(UID::CIP, 5);
const UID UpgradeTest::cipUnnamed = sim::testUid(UID::CIP, 6);
const UID UpgradeTest::dovOnCipSide = sim::testUid(UID::DOV, 7);
const UID UpgradeTest::msa = sim::testUid(UID::MSA, 9);

void UpgradeTest::SetUp() {
    DynamicDB& db = DynamicDB::instance();
    db.setPortMap(PortMap(4, 4));
    ASSERT_EQ(1, db.addConnectedDov(1, newLink(1, dovA)));
    ASSERT_EQ(1, db.addConnectedDov(2, newLink(2, dovB)));
    ASSERT_EQ(1, db.addConnectedKel(3, newLink(3, kelUp)));
    ASSERT_EQ(1, db.addLink(4, newLink(4, cipOnDovSide)));
    ASSERT_EQ(1, db.addConnectedCip(129, newLink(129, cipA, "alpha")));
    ASSERT_EQ(1, db.addLink(130, newLink(130, cipUnnamed)));
    ASSERT_EQ(1, db.addLink(131, newLink(131, dovOnCipSide)));
}

int UpgradeTest::receive(const UID& source, int port, std::uint32_t purpose, const UID& target,
                         const UID& destination) {
    SoftwareUpgradeKel message(destination, purpose, target);
    message.setUids(destination, source);
    message.setPort(static_cast<std::uint32_t>(port));
    return message.process();
}

Bytes UpgradeTest::reply(const UID& requester, std::uint32_t code, const UID& target) {
    const SoftwareUpgradeKel message(requester, code, target);
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    return bytes;
}

std::vector<LoggedQueue::Sent> UpgradeTest::takeSent() {
    std::vector<LoggedQueue::Sent> sent = std::move(queue_.sent);
    queue_.sent.clear();
    return sent;
}

Calls UpgradeTest::events() const {
    std::ifstream in(eventLog());
    Calls lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void UpgradeTest::standIn(const char* program, const std::string& then) const {
    root_.writeFile(program, "#!/bin/sh\necho \"ran $0 $*\" >> " + eventLog() + "\n" + then + "\n", 0755);
}

}  // namespace upgradetest
