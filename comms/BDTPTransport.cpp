#include "comms/BDTPTransport.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "comms/OpenSerialiser.h"
#include "framing/BdtpFrame.h"
#include "diag/DebugLog.h"
#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"

namespace {

constexpr int MAX_COLLECTING_READS = 32;

}  // namespace

BDTPTransport::BDTPTransport() : port_(Port::none(0)) {}

BDTPTransport::BDTPTransport(const Port& port) : port_(port), path_(port.nodePath()) {}

BDTPTransport::~BDTPTransport() = default;

linklog::ByteDump BDTPTransport::dumpBytes(unsigned count, const std::uint8_t* bytes) {
    return {std::min<unsigned>(count, FRAME_SIZE), bytes};
}

bool BDTPTransport::fitsFrame(const std::uint8_t* bytes, int length) {
    // The header of a data frame is never escaped; its checksum may be.
    return length >= 0 && bdtp::shortestFrame(bytes, static_cast<std::size_t>(length)) <= FRAME_SIZE;
}

unsigned BDTPTransport::wrapPacket(std::uint8_t type, unsigned length) {
    return wrapInto(frame_, type, packet_, length);
}

unsigned BDTPTransport::wrapBody(std::uint8_t type, const std::uint8_t* body, unsigned length) {
    return wrapInto(frame_, type, body, length);
}

unsigned BDTPTransport::wrapInto(std::uint8_t* frame, std::uint8_t type, const std::uint8_t* body, unsigned length) {
    const std::uint8_t header = static_cast<std::uint8_t>(currentSequence_ | (type & 0xC0));
    sentHeader_ = header;
    if (length > FRAME_SIZE) return 0;
    return static_cast<unsigned>(bdtp::wrap({&header, 1}, {body, length}, frame));
}

unsigned BDTPTransport::verifyAndUnwrap(unsigned frameLength) {
    valid_ = 0;
    const bdtp::Unwrapped frame = bdtp::unwrap(received_, frameLength, packet_);
    const unsigned out = static_cast<unsigned>(frame.length);
    if (frame.headerSeen) receivedHeader_ = frame.header;
    if (frame.complete && !frame.checksumOk) {
        writeDebugTrigger(3);
        DebugLog(Debug::BDTP_ERRORS) << "BDTPTransport::verifyAndUnwrap: FAILED Checksum Test on "
                                     << pathLine() << sequenceText();
    } else if (frame.complete && out >= 3 && packet_[2] == out - 3) {
        valid_ = 1;
        previousSequence_ = currentSequence_;
        currentSequence_ = frame.header & 0x3F;
    } else {
        DebugLog(Debug::BDTP_ERRORS) << " BDTPTransport::verifyAndUnwrap  -  bad payload size ";
    }
    return out;
}

void BDTPTransport::collect(unsigned from, unsigned to, bool firstRead) {
    for (unsigned i = from; i < to; ++i) {
        if (received_[i] == TRAILER) {
            frameEnd_ = i + 1;
            receiveState_ = FrameComplete;
            DebugLog(Debug::BDTP_ALL) << " BDTPTransport::receiveBDTPPacket() PacketComplete2 " << pathLine();
            return;
        }
        if (received_[i] == LEADER && (i != from || !firstRead)) {
            writeDebugTrigger(1);
            if (firstRead) {
                DebugLog(Debug::BDTP_WARNINGS) << " BDTPTransport::receiveBDTPPacket() Warning1."
                                               << " 2nd BDTPLeaderCode before 1st BDTPTrailerCode"
                                               << " on " << pathLine() << sequenceText();
            } else {
                DebugLog(Debug::BDTP_WARNINGS) << " BDTPTransport::receiveBDTPPacket() Warning2!"
                                               << " >1 BDTPLeaderCodes before BDTPTrailerCode "
                                               << pathLine() << sequenceText();
                DebugLog(Debug::BDTP_WARNINGS) << " BDTPTransport::receiveBDTPPacket()  -  Buffering"
                                               << " from second Leader Code... dumping original"
                                               << " packet information on " << pathLine();
            }
            frameStart_ = i;
        }
    }
    frameEnd_ = to;
}

void BDTPTransport::readFailed(long last, bool waiting) {
    writeDebugTrigger(4);
    if (waiting) {
        if (last < 0) {
            DebugLog(Debug::BDTP_WARNINGS) << " BDTPTransport::receiveBdtpPacket: ALI Read Warning1a"
                                           << ": " << std::strerror(errno) << sequenceText() << ' '
                                           << pathLine();
        } else {
            DebugLog(Debug::BDTP_WARNINGS) << " BDTPTransport::receiveBdtpPacket: ALI Read Warning1b"
                                           << sequenceText() << ' ' << pathLine();
            if (port_.isFirstCipSide()) writeDebugTrigger(7);
        }
    } else if (last < 0) {
        DebugLog(Debug::BDTP_WARNINGS) << " BDTPTransport::receiveBdtpPacket: ALI Read Warning2a (-1)\n"
                                       << std::string(29, ' ') << ": Device Driver error : " << ": "
                                       << std::strerror(errno) << sequenceText() << ' ' << pathLine();
    } else {
        DebugLog(Debug::BDTP_WARNINGS) << "BDTPTransport::receiveBdtpPacket: ALI Read Warning2b (" << last
                                       << ")" << sequenceText() << ' ' << pathLine();
    }
}

long BDTPTransport::readNode(std::uint8_t* into, unsigned count) { return platform::read(fd_, into, count); }

unsigned BDTPTransport::receiveBdtpPacket(unsigned maxBytes) {
    valid_ = 0;
    frameStart_ = frameEnd_ = 0;
    if (fd_ == -1) return 0;
    maxBytes = std::min<unsigned>(maxBytes, FRAME_SIZE);
    long last = 0;
    const std::uint8_t* lastRead = received_;

    while (receiveState_ == WaitingForLeader) {
        last = readNode(received_, maxBytes);
        if (last <= 0) {
            readFailed(last, true);
            break;
        }
        const unsigned got = static_cast<unsigned>(last);
        const std::uint8_t* leader = std::find(received_, received_ + got, LEADER);
        if (leader == received_ + got) {
            writeDebugTrigger(6);
            DebugLog(Debug::BDTP_WARNINGS)
                << " BDTPTransport::receiveBdtpPacket  -  read [" << got << "] bytes from"
                << " driver: failed to detect Leader Code while" << " in \"WaitingForLeader\" mode :: "
                << sequenceText() << ' ' << pathLine() << ' ' << dumpBytes(got, received_);
            continue;
        }
        receiveState_ = CollectingFrame;
        frameStart_ = static_cast<unsigned>(leader - received_);
        collect(frameStart_, got, true);
    }

    // Only the frame's own bytes, gathered from its leader on, count against
    // the limit. Each read lands right behind them.
    for (int reads = 0; receiveState_ == CollectingFrame && last != -1 && reads < MAX_COLLECTING_READS; ++reads) {
        DebugLog(Debug::BDTP_ALL) << " BDTPTransport::receiveBdtpPacket-  Pkt Rcd so far is:"
                                  << dumpBytes(last > 0 ? static_cast<unsigned>(last) : 0, lastRead);
        const unsigned gathered = frameEnd_ - frameStart_;
        if (frameStart_ + maxBytes > sizeof received_) {
            // Restarted so late that a whole frame from there would not fit.
            std::memmove(received_, received_ + frameStart_, gathered);
            frameStart_ = 0;
            frameEnd_ = gathered;
        }
        lastRead = received_ + frameEnd_;
        last = readNode(received_ + frameEnd_, maxBytes - std::min<unsigned>(gathered, maxBytes));
        if (last <= 0) {
            receiveState_ = WaitingForLeader;
            readFailed(last, false);
            break;
        }
        collect(frameEnd_, frameEnd_ + static_cast<unsigned>(last), false);
    }
    // A frame given up after the last read starts over: its tail is no frame.
    if (receiveState_ == CollectingFrame) receiveState_ = WaitingForLeader;

    const unsigned gathered = frameEnd_ - frameStart_;
    if (receiveState_ == FrameComplete) {
        unsigned result = 0;
        if (gathered > maxBytes) {
            DebugLog(Debug::BDTP_ERRORS) << " BDTPTransport::receiveBDTPPackt() Error!"
                                         << " Too many bytes pending! \n";
        } else {
            // Moved only when noise came before the leader.
            if (frameStart_ != 0) std::memmove(received_, received_ + frameStart_, gathered);
            result = gathered;
            DebugLog(Debug::BDTP_ALL) << " BDTPTransport::receiveBdtpPacket-  Pkt Rcd is"
                                      << dumpBytes(result, received_);
        }
        receiveState_ = WaitingForLeader;
        return result;
    }
    writeDebugTrigger(2);
    DebugLog(Debug::BDTP_WARNINGS) << "\n BDTPTransport::receiveBdtpPacket- Warning!"
                                   << " Packet did not successfully complete on " << pathLine() << sequenceText();
    DebugLog(Debug::BDTP_ALL) << " BDTPTransport::receiveBdtpPacket-  (" << last << ") Bytes Rcd were: "
                              << dumpBytes(gathered, received_ + frameStart_);
    return 0;
}

int BDTPTransport::sendBdtpPacket(unsigned length) { return writeFrame(frame_, length); }

int BDTPTransport::writeFrame(const std::uint8_t* frame, unsigned length) {
    if (fd_ == -1) {
        DebugLog(Debug::BDTP_ERRORS) << "sendBdtpPacket()  -  failed to open " << pathLine();
        return 0;
    }
    length = std::min<unsigned>(length, FRAME_SIZE);
    const long written = platform::write(fd_, frame, length);
    DebugLog(Debug::BDTP_ALL) << "BDTPTransport::sendBdtpPacket Bdtp Packet Sent is   "
                              << dumpBytes(written > 0 ? static_cast<unsigned>(written) : 0, frame);
    DebugLog(Debug::BDTP_ALL) << linklog::Timestamp{"BDTPTransport::sendBdtpPacket Timestamp = "};
    if (written != static_cast<long>(length)) {
        DebugLog(Debug::BDTP_ALL) << " BDTPTransport::sendBdtpPacket(numBytes)- Error! (" << written
                                  << ") bytes sent, out of a total (" << length << ") bytes. " << pathLine()
                                  << sequenceText();
    }
    return static_cast<int>(written);
}

const BDTPTransport::OpenLines& BDTPTransport::openLines() const {
    static const OpenLines lines{true,
                                 " BDTPTransport::openDevice: opening dl device failed! ",
                                 "BDTPTransport::openDevice - dl ioctl READ failed: ",
                                 "  errno is: ",
                                 " BDTPTransport::openDevice: dl ioctl WRITE failed: ",
                                 " errno is: "};
    return lines;
}

int BDTPTransport::acquireNode(const std::string& path) {
    return DeviceComms::instance().dopen(path.c_str(), O_RDWR);
}

bool BDTPTransport::setTimeout(unsigned long request, int timeout, const char* failed, const char* errnoLead) {
    if (platform::ioctl(fd_, request, static_cast<long>(timeout)) != -1) return true;
    const int error = errno;
    {
        DebugLog line(Debug::BDTP_ERRORS);
        line << failed << -1;
        if (errnoLead != nullptr) line << " \n" << errnoLead << error;
    }
    closeDevice();
    return false;
}

int BDTPTransport::openDevice(const Port& port, int readTimeout, int writeTimeout) {
    const std::string path = port.nodePath();
    const OpenLines& lines = openLines();
    if (lines.traced) DebugLog(Debug::BDTP_ALL) << "BDTPTransport::openDevice - trying to open dl device..." << path;
    // A frame half gathered on another node must not be continued on this one.
    receiveState_ = WaitingForLeader;
    fd_ = acquireNode(path);
    if (fd_ == -1) {
        DebugLog(Debug::BDTP_ERRORS) << lines.openFailed << path;
        return 0;
    }
    if (lines.traced) DebugLog(Debug::BDTP_ALL) << "BDTPTransport::openDevice - opening datalink device ok.";
    if (!setTimeout(platform::DL_IOCTL_SET_READ_TIMEOUT, readTimeout, lines.readFailed, lines.readErrno)) return 0;
    if (lines.traced) DebugLog(Debug::BDTP_ALL) << "BDTPTransport::openDevice - dl ioctl READ ok.";
    if (!setTimeout(platform::DL_IOCTL_SET_WRITE_TIMEOUT, writeTimeout, lines.writeFailed, lines.writeErrno)) return 0;
    if (lines.traced) DebugLog(Debug::BDTP_ALL) << "BDTPTransport::openDevice: dl ioctl WRITE ok.";
    port_ = port;
    path_ = path;
    return 1;
}

int BDTPTransport::closeDevice() { return DeviceComms::instance().dclose(fd_) == 0 ? 1 : 0; }

void BDTPTransport::reset() {
    frameStart_ = frameEnd_ = 0;
    std::memset(frame_, 0, sizeof frame_);
    std::memset(received_, 0, sizeof received_);
    std::memset(packet_, 0, sizeof packet_);
    valid_ = 0;
    frameType_ = 0;
}

void BDTPTransport::incrementSequence(std::uint8_t& sequence) {
    sequence = static_cast<std::uint8_t>(sequence + 1);
    if (sequence > 63) sequence = 1;
}

unsigned BDTPTransport::buildPoll(std::uint8_t* body) {
    body[0] = 0x60;
    body[1] = 0x60;
    body[2] = 0x00;
    return 3;
}

unsigned BDTPTransport::buildAck(std::uint8_t* body, std::uint8_t code) {
    body[0] = 0x60;
    body[1] = 0x60;
    body[2] = 0x01;
    body[3] = code;
    return 4;
}

void BDTPTransport::writeDebugTrigger(std::uint16_t code) {
    const int fd = platform::open("/dev/fpga", O_WRONLY);
    if (fd < 0) return;
    platform::FpgaDebugTrigger trigger{401, 2, &code};
    if (platform::ioctl(fd, platform::FPGA_IOCTL_DEBUG_TRIGGER, &trigger) == -1) {
        std::printf("writing debug trigger to fpga device failed: %s\n", std::strerror(errno));
        std::fflush(stdout);
    }
    platform::close(fd);
}
