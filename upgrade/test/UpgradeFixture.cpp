#include "UpgradeFixture.h"

#include <fstream>
#include <memory>

#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace upgradetest {

void RecordingDov::setPortNum(int port) {
    calls.push_back(call("setPortNum", port));
}
void RecordingDov::setTargetUid(const UID& target) {
    calls.push_back(call("setTargetUid", target));
}
void RecordingDov::setReplyPort(int port) {
    calls.push_back(call("setReplyPort", port));
}
void RecordingDov::setRequesterUid(const UID& requester) {
    calls.push_back(call("setRequesterUid", requester));
}
// The call is recorded before the scripted answer is given, so a start that is refused shows up in
// `calls` too.
int RecordingDov::startUpdate() {
    calls.push_back("startUpdate");
    return started;
}

int RecordingCip::untarAndVerifyUpdateFiles() {
    calls.push_back("untarAndVerifyUpdateFiles");
    return unpacked;
}
void RecordingCip::setCipName(const UnicodeString& name) {
    calls.push_back(call("setCipName", name));
}
void RecordingCip::setTargetUid(const UID& target) {
    calls.push_back(call("setTargetUid", target));
}
void RecordingCip::setRequesterUid(const UID& requester) {
    calls.push_back(call("setRequesterUid", requester));
}
void RecordingCip::setTargetPort(int port) {
    calls.push_back(call("setTargetPort", port));
}
void RecordingCip::setReplyPort(int port) {
    calls.push_back(call("setReplyPort", port));
}
int RecordingCip::startUpdate() {
    calls.push_back("startUpdate");
    return started;
}

// Needs at least four bytes, since the type is read at offset 3. The purpose is at offset 20, so a
// message of 20 bytes or fewer is logged with purpose -1.
void LoggedQueue::queueBytes(int port, int length, const std::uint8_t* bytes) {
    sent.push_back({port, Bytes(bytes, bytes + length)});
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock().now()).count();
    // The stream is closed at the end of this statement, so the line is in the file before a
    // program started later appends its own.
    std::ofstream(log_, std::ios::app)
        << "queued type " << int{bytes[3]} << " purpose " << (length > 20 ? int{bytes[20]} : -1)
        << " at " << ms << " ms\n";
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

std::vector<UpgradeTest::Cabled> UpgradeTest::cabling() {
    return {
        {1, dovA, Kind::DOV, "device"},
        {2, dovB, Kind::DOV, "device"},
        {3, kelUp, Kind::KEL, "device"},
        {4, cipOnDovSide, Kind::LINK, "device"},
        {129, cipA, Kind::CIP, "alpha"},
        {130, cipUnnamed, Kind::LINK, "device"},
        {131, dovOnCipSide, Kind::LINK, "device"},
    };
}

int UpgradeTest::connect(const Cabled& c) {
    DynamicDB& db = DynamicDB::instance();
    auto link = std::make_unique<Link>(c.port, 1, new Device(c.id, sim::unicodeText(c.name)));
    int added = 0;
    switch (c.kind) {
        case Kind::DOV:
            added = db.addConnectedDov(c.port, link.get());
            break;
        case Kind::KEL:
            added = db.addConnectedKel(c.port, link.get());
            break;
        case Kind::CIP:
            added = db.addConnectedCip(c.port, link.get());
            break;
        case Kind::LINK:
            added = db.addLink(c.port, link.get());
            break;
    }
    // Until this point the unique_ptr owns the link and deletes it if the database refused it;
    // afterwards deleting it here would leave the database with a dangling pointer.
    if (added == 1) link.release();
    return added;
}

void UpgradeTest::disconnect(const Cabled& c) {
    DynamicDB& db = DynamicDB::instance();
    Link* link = db.getLink(c.port);
    // TearDown runs even when SetUp stopped at a failed connect, so some ports may never have been
    // cabled.
    if (link == nullptr) return;
    switch (c.kind) {
        case Kind::DOV:
            db.removeConnectedDov(link);
            break;
        case Kind::KEL:
            db.removeConnectedKel(link);
            break;
        case Kind::CIP:
            db.removeConnectedCip(link);
            break;
        // A plain link was not added as a connected device, so removing it from its port is
        // enough.
        case Kind::LINK:
            break;
    }
    db.removeLink(c.port);
}

void UpgradeTest::SetUp() {
    DynamicDB::instance().setPortMap(PortMap(4, 4));
    for (const Cabled& c : cabling()) ASSERT_EQ(1, connect(c)) << "port " << c.port;
}

// The device database outlives the test: what SetUp cabled goes again.
void UpgradeTest::TearDown() {
    for (const Cabled& c : cabling()) disconnect(c);
    DynamicDB::instance().setPortMap(PortMap(0, 0));
}

// The source set here is the requester to whom the reply is addressed, and the port is the one the
// reply leaves on. Target and destination are separate so that a test can make them differ.
int UpgradeTest::receive(const UID& source, int port, std::uint32_t purpose, const UID& target,
                         const UID& destination) {
    SoftwareUpgradeKel message(destination, purpose, target);
    message.setUids(destination, source);
    message.setPort(static_cast<std::uint32_t>(port));
    return message.process();
}

// Built with the message class itself, so it follows any change of the wire layout; the handling
// tests check that layout byte by byte.
Bytes UpgradeTest::reply(const UID& requester, std::uint32_t code, const UID& target) {
    const SoftwareUpgradeKel message(requester, code, target);
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    return bytes;
}

std::vector<LoggedQueue::Sent> UpgradeTest::takeSent() {
    std::vector<LoggedQueue::Sent> sent = std::move(queue_.sent);
    // A moved-from vector has no specified content; clearing it ensures that the next call returns
    // only messages queued since this one.
    queue_.sent.clear();
    return sent;
}

Calls UpgradeTest::events() const {
    // If nothing has been logged yet the file does not exist, the loop does not run and the list
    // is empty, which lets a test poll for the first line.
    std::ifstream in(eventLog());
    Calls lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void UpgradeTest::standIn(const char* program, const std::string& then) const {
    // The run is noted before `then`, so it is logged even if `then` hangs or kills the shell, and
    // the exit status of `then` becomes the program's.
    root_.writeFile(program, "#!/bin/sh\necho \"ran $0 $*\" >> " + eventLog() + "\n" + then + "\n",
                    0755);
}

}  // namespace upgradetest
