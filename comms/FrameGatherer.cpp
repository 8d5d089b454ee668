/*
 * Turns a link's reads into one frame from leader to trailer. gather reads until a leader turns
 * up, then reads on behind the bytes it has; collect scans what came, moves frameStart_ and
 * frameEnd_ and sets state_ to FrameComplete at the trailer. A failed read or too many reads end
 * the attempt with 0. Whatever the outcome, state_ is back at WaitingForLeader on return, and the
 * next gather starts at the front of the buffer.
 */
#include "comms/FrameGatherer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "comms/DebugTrigger.h"
#include "diag/DebugLog.h"

namespace {

// Bounds the reads made after the one that held the leader, so a frame that trickles in without a
// trailer is given up after 32 of them.
constexpr int MAX_COLLECTING_READS = 32;

linklog::ByteDump dumpBytes(unsigned count, const std::uint8_t* bytes) {
    return {std::min(count, FrameGatherer::FRAME_SIZE), bytes};
}

}  // namespace

FrameGatherer::FrameGatherer(LinkNode& node) : node_(node) {}

void FrameGatherer::clear() {
    frameStart_ = frameEnd_ = 0;
    std::memset(received_, 0, sizeof received_);
}

// Scans the new bytes only; those behind the trailer stay outside the frame. With a leader at 3,
// another at 7 and the trailer at 12, the frame is bytes 7 to 12, so frameStart_ is 7 and
// frameEnd_ 13.
void FrameGatherer::collect(unsigned from, unsigned to, bool firstRead,
                            linklog::SequenceText sequence) {
    for (unsigned i = from; i < to; ++i) {
        if (received_[i] == bdtp::TRAILER) {
            frameEnd_ = i + 1;
            state_ = FrameComplete;
            DebugLog(Debug::BDTP_ALL)
                << " BDTPTransport::receiveBDTPPacket() PacketComplete2 " << node_.pathLine();
            return;
        }
        // In the first read, from is the frame's own leader and must not count as a second one; in
        // later reads a leader at from does.
        if (received_[i] == bdtp::LEADER && (i != from || !firstRead)) {
            writeDebugTrigger(1);
            if (firstRead) {
                DebugLog(Debug::BDTP_WARNINGS) << " BDTPTransport::receiveBDTPPacket() Warning1."
                                               << " 2nd BDTPLeaderCode before 1st BDTPTrailerCode"
                                               << " on " << node_.pathLine() << sequence;
            } else {
                DebugLog(Debug::BDTP_WARNINGS) << " BDTPTransport::receiveBDTPPacket() Warning2!"
                                               << " >1 BDTPLeaderCodes before BDTPTrailerCode "
                                               << node_.pathLine() << sequence;
                DebugLog(Debug::BDTP_WARNINGS)
                    << " BDTPTransport::receiveBDTPPacket()  -  Buffering"
                    << " from second Leader Code... dumping original"
                    << " packet information on " << node_.pathLine();
            }
            frameStart_ = i;
        }
    }
    frameEnd_ = to;
}

// last is 0 or negative here: a read without bytes counts as a failure too.
void FrameGatherer::readFailed(long last, bool waiting, linklog::SequenceText sequence) {
    writeDebugTrigger(4);
    if (waiting) {
        if (last < 0) {
            DebugLog(Debug::BDTP_WARNINGS)
                << " BDTPTransport::receiveBdtpPacket: ALI Read Warning1a"
                << ": " << std::strerror(errno) << sequence << ' ' << node_.pathLine();
        } else {
            DebugLog(Debug::BDTP_WARNINGS)
                << " BDTPTransport::receiveBdtpPacket: ALI Read Warning1b" << sequence << ' '
                << node_.pathLine();
            if (node_.port().isFirstCipSide()) writeDebugTrigger(7);
        }
    } else if (last < 0) {
        DebugLog(Debug::BDTP_WARNINGS)
            << " BDTPTransport::receiveBdtpPacket: ALI Read Warning2a (-1)\n"
            << std::string(29, ' ') << ": Device Driver error : "
            << ": " << std::strerror(errno) << sequence << ' ' << node_.pathLine();
    } else {
        DebugLog(Debug::BDTP_WARNINGS) << "BDTPTransport::receiveBdtpPacket: ALI Read Warning2b ("
                                       << last << ")" << sequence << ' ' << node_.pathLine();
    }
}

unsigned FrameGatherer::gather(unsigned maxBytes, linklog::SequenceText sequence) {
    frameStart_ = frameEnd_ = 0;
    if (!node_.isOpen()) return 0;
    maxBytes = std::min(maxBytes, FRAME_SIZE);
    long last = 0;
    const std::uint8_t* lastRead = received_;

    // Left only by a leader or a failed read; a read of noise is reported and then overwritten by
    // the next one.
    while (state_ == WaitingForLeader) {
        last = node_.read(received_, maxBytes);
        if (last <= 0) {
            readFailed(last, true, sequence);
            break;
        }
        const unsigned got = static_cast<unsigned>(last);
        const std::uint8_t* leader = std::find(received_, received_ + got, bdtp::LEADER);
        if (leader == received_ + got) {
            writeDebugTrigger(6);
            DebugLog(Debug::BDTP_WARNINGS)
                << " BDTPTransport::receiveBdtpPacket  -  read [" << got << "] bytes from"
                << " driver: failed to detect Leader Code while"
                << " in \"WaitingForLeader\" mode :: " << sequence << ' ' << node_.pathLine() << ' '
                << dumpBytes(got, received_);
            continue;
        }
        state_ = CollectingFrame;
        frameStart_ = static_cast<unsigned>(leader - received_);
        collect(frameStart_, got, true, sequence);
    }

    // Only the frame's own bytes, gathered from its leader on, count against
    // the limit. Each read lands right behind them.
    for (int reads = 0; state_ == CollectingFrame && last != -1 && reads < MAX_COLLECTING_READS;
         ++reads) {
        // Shows the last read, not the whole frame. It has to come before the move below, since
        // lastRead points at where that read landed.
        DebugLog(Debug::BDTP_ALL) << " BDTPTransport::receiveBdtpPacket-  Pkt Rcd so far is:"
                                  << dumpBytes(last > 0 ? static_cast<unsigned>(last) : 0,
                                               lastRead);
        const unsigned gathered = frameEnd_ - frameStart_;
        // With a limit of 100 and a buffer of 200, a restart at 150 with 10 bytes gathered gives
        // 250, so the 10 bytes move to the front and the next read lands at 10. A start at 90
        // needs 190 and stays put.
        if (frameStart_ + maxBytes > sizeof received_) {
            // Restarted so late that a whole frame from there would not fit.
            std::memmove(received_, received_ + frameStart_, gathered);
            frameStart_ = 0;
            frameEnd_ = gathered;
        }
        lastRead = received_ + frameEnd_;
        // Asks for no more than the frame may still take, so the read ends at frameStart_ +
        // maxBytes at the latest, inside the buffer. A full frame without a trailer leaves 0 bytes
        // to ask for.
        last = node_.read(received_ + frameEnd_, maxBytes - std::min(gathered, maxBytes));
        if (last <= 0) {
            state_ = WaitingForLeader;
            readFailed(last, false, sequence);
            break;
        }
        collect(frameEnd_, frameEnd_ + static_cast<unsigned>(last), false, sequence);
    }
    // A frame given up after the last read starts over: its tail is no frame.
    if (state_ == CollectingFrame) state_ = WaitingForLeader;

    const unsigned gathered = frameEnd_ - frameStart_;
    if (state_ == FrameComplete) {
        unsigned result = 0;
        // Reads are capped at the room left, so this is true only if the node returned more than
        // it was asked for.
        if (gathered > maxBytes) {
            DebugLog(Debug::BDTP_ERRORS) << " BDTPTransport::receiveBDTPPackt() Error!"
                                         << " Too many bytes pending! \n";
        } else {
            // Moved only when noise came before the leader.
            if (frameStart_ != 0) std::memmove(received_, received_ + frameStart_, gathered);
            result = gathered;
            DebugLog(Debug::BDTP_ALL)
                << " BDTPTransport::receiveBdtpPacket-  Pkt Rcd is" << dumpBytes(result, received_);
        }
        // Left at FrameComplete, the next gather would skip both loops and return 0 without
        // reading.
        state_ = WaitingForLeader;
        return result;
    }
    // Reached after a failed read as well, so trigger 2 then follows trigger 4.
    writeDebugTrigger(2);
    DebugLog(Debug::BDTP_WARNINGS)
        << "\n BDTPTransport::receiveBdtpPacket- Warning!"
        << " Packet did not successfully complete on " << node_.pathLine() << sequence;
    DebugLog(Debug::BDTP_ALL) << " BDTPTransport::receiveBdtpPacket-  (" << last
                              << ") Bytes Rcd were: "
                              << dumpBytes(gathered, received_ + frameStart_);
    return 0;
}
