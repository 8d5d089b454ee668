/*
 * Carries packets over one link as BDTP frames. The wrap methods frame an outgoing body behind a
 * header made from the type and sequence_.current, and writeFrame sends it. Incoming bytes are
 * gathered by receiveBdtpPacket; verifyAndUnwrap must follow with the length it returned, since it
 * reads the gatherer's buffer. The result lands in packet_, which wrapPacket also reads, so a body
 * prepared there has to be framed before the next unwrap.
 */
#include "comms/BDTPTransport.h"

#include <algorithm>
#include <cstring>

#include "comms/DebugTrigger.h"
#include "diag/DebugLog.h"

BDTPTransport::BDTPTransport() : BDTPTransport(std::make_unique<LinkNode>()) {}

// gatherer_ is built from *node_, which works because node_ is declared before it; the node must
// not be null.
BDTPTransport::BDTPTransport(std::unique_ptr<LinkNode> node)
    : node_(std::move(node)), gatherer_(*node_) {}

BDTPTransport::~BDTPTransport() = default;

linklog::ByteDump BDTPTransport::dumpBytes(unsigned count, const std::uint8_t* bytes) {
    return {std::min<unsigned>(count, FRAME_SIZE), bytes};
}

// A negative length is refused before the cast, which would turn it into a huge size.
bool BDTPTransport::fitsFrame(const std::uint8_t* bytes, int length) {
    // The header of a data frame is never escaped; its checksum may be.
    return length >= 0 &&
           bdtp::shortestFrame(bytes, static_cast<std::size_t>(length)) <= FRAME_SIZE;
}

unsigned BDTPTransport::wrapPacket(std::uint8_t type, unsigned length) {
    return wrapInto(frame_, type, packet_, length);
}

unsigned BDTPTransport::wrapBody(std::uint8_t type, const std::uint8_t* body, unsigned length) {
    return wrapInto(frame_, type, body, length);
}

unsigned BDTPTransport::wrapInto(std::uint8_t* frame, std::uint8_t type, const std::uint8_t* body,
                                 unsigned length) {
    // ACK (0x80) with sequence 5 gives 0x85. The sequence is not masked, so a value above 63 would
    // spill into the type bits.
    const std::uint8_t header = static_cast<std::uint8_t>(sequence_.current | (type & 0xC0));
    sentHeader_ = header;
    if (length > FRAME_SIZE) return 0;
    return static_cast<unsigned>(bdtp::wrap({&header, 1}, {body, length}, frame));
}

unsigned BDTPTransport::verifyAndUnwrap(unsigned frameLength) {
    valid_ = 0;
    const bdtp::Unwrapped frame = bdtp::unwrap(gatherer_.bytes(), frameLength, packet_);
    const unsigned out = static_cast<unsigned>(frame.length);
    if (frame.headerSeen) receivedHeader_ = frame.header;
    if (frame.complete && !frame.checksumOk) {
        writeDebugTrigger(3);
        DebugLog(Debug::BDTP_ERRORS) << "BDTPTransport::verifyAndUnwrap: FAILED Checksum Test on "
                                     << pathLine() << sequenceText();
    } else if (frame.complete && out >= 3 && packet_[2] == out - 3) {
        // The body's third byte matched the number of bytes after it, as in buildAck's 4 bytes
        // with 1 there (4 - 3 = 1). A header of 0x85 then makes the current sequence 5.
        valid_ = 1;
        sequence_.previous = sequence_.current;
        sequence_.current = frame.header & 0x3F;
    } else {
        DebugLog(Debug::BDTP_ERRORS) << " BDTPTransport::verifyAndUnwrap  -  bad payload size ";
    }
    // The length is returned even when a check failed, so isValid() has to be asked before the
    // packet is used.
    return out;
}

int BDTPTransport::sendBdtpPacket(unsigned length) {
    return writeFrame(frame_, length);
}

int BDTPTransport::writeFrame(const std::uint8_t* frame, unsigned length) {
    if (!node_->isOpen()) {
        DebugLog(Debug::BDTP_ERRORS) << "sendBdtpPacket()  -  failed to open " << pathLine();
        return 0;
    }
    length = std::min<unsigned>(length, FRAME_SIZE);
    const long written = node_->write(frame, length);
    DebugLog(Debug::BDTP_ALL) << "BDTPTransport::sendBdtpPacket Bdtp Packet Sent is   "
                              << dumpBytes(written > 0 ? static_cast<unsigned>(written) : 0, frame);
    DebugLog(Debug::BDTP_ALL) << linklog::Timestamp{"BDTPTransport::sendBdtpPacket Timestamp = "};
    if (written != static_cast<long>(length)) {
        DebugLog(Debug::BDTP_ALL) << " BDTPTransport::sendBdtpPacket(numBytes)- Error! (" << written
                                  << ") bytes sent, out of a total (" << length << ") bytes. "
                                  << pathLine() << sequenceText();
    }
    return static_cast<int>(written);
}

int BDTPTransport::openDevice(const Port& port, int readTimeout, int writeTimeout) {
    gatherer_.waitForLeader();
    return node_->open(port, readTimeout, writeTimeout);
}

int BDTPTransport::closeDevice() {
    return node_->close();
}

// The sequence numbers and both stored headers survive a reset.
void BDTPTransport::reset() {
    gatherer_.clear();
    std::memset(frame_, 0, sizeof frame_);
    std::memset(packet_, 0, sizeof packet_);
    valid_ = 0;
}

void BDTPTransport::incrementSequence(std::uint8_t& sequence) {
    sequence = static_cast<std::uint8_t>(sequence + 1);
    // 63 is followed by 1, so a running count does not come back to 0.
    if (sequence > 63) sequence = 1;
}
