#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/board/Cable.h"
#include "sim/board/PeerFrame.h"

namespace sim {

// The far end of a cable: writes bursts to the firmware and reads its bursts.
class LinkPeer {
public:
    explicit LinkPeer(Cable& cable) : cable_(cable) {}

    void send(const peer::Bytes& bytes);
    // One burst the firmware wrote, or nothing within the time.
    std::optional<peer::Bytes> receive(std::chrono::milliseconds timeout);

protected:
    Cable& cable_;
};

// A user station: the polling side of the link. Each call sends one frame
// and returns the answer the firmware wrote (raw), one frame in flight.
class FakeDov : public LinkPeer {
public:
    using LinkPeer::LinkPeer;
    std::optional<peer::Bytes> poll(std::uint8_t sequence, std::chrono::milliseconds timeout);
    std::optional<peer::Bytes> sendData(std::uint8_t sequence, const peer::Bytes& body,
                                        std::chrono::milliseconds timeout);
    std::optional<peer::Bytes> exchange(const peer::Bytes& frame,
                                        std::chrono::milliseconds timeout);
};

// A computer interface pod or a cascaded unit: the answering side. Its thread
// answers each frame it receives with the next scripted answer, echoing the
// frame's sequence number, and records what it received.
class FakeCip {
public:
    struct Answer {
        enum Kind { ACK, DATA, SILENCE, RAW, MISS_PACKET } kind;
        std::uint8_t code = 0;  // ACK
        peer::Bytes bytes;      // DATA: the packet; RAW: the frame as written
    };
    static Answer ack(std::uint8_t code) { return {Answer::ACK, code, {}}; }
    static Answer data(const peer::Bytes& packet) { return {Answer::DATA, 0, packet}; }
    static Answer silence() { return {Answer::SILENCE, 0, {}}; }
    static Answer raw(const peer::Bytes& frame) { return {Answer::RAW, 0, frame}; }
    // No answer to the next frame that carries a packet; the frames without
    // one before it (the master's polls) get the idle answer meanwhile.
    static Answer missPacket() { return {Answer::MISS_PACKET, 0, {}}; }

    // Answers with `whenIdle` once the script is used up.
    explicit FakeCip(Cable& cable, Answer whenIdle = ack(0x04));
    FakeCip(const FakeCip&) = delete;
    FakeCip& operator=(const FakeCip&) = delete;
    ~FakeCip();

    void script(std::vector<Answer> answers);
    // Every burst received so far, as written.
    std::vector<peer::Bytes> received() const;
    // Waits until at least n bursts arrived; false on time-out.
    bool waitForReceived(size_t n, std::chrono::milliseconds timeout) const;

private:
    void run();

    LinkPeer link_;
    Answer whenIdle_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<Answer> script_;
    std::vector<peer::Bytes> received_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace sim
