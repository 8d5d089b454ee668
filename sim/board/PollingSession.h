#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/board/PeerFrame.h"
#include "sim/board/PollingDov.h"

namespace sim {

// A PollingDov that runs the poll cycle on its own thread until destroyed.
// Each turn sends the oldest packet handed to `queue` (again until it is
// answered Ack Ok or Ack Retry) or else polls. Data the unit sends in answer to a
// poll is acknowledged Ok and handed to the handler given, on the session's
// thread, or without one kept for `waitForData`; a repeat (the number of the
// data before) is acknowledged again and dropped. Misbehaviour is switched
// on for the next turn it fits.
class PollingSession {
public:
    using DataHandler = std::function<void(const peer::Frame&)>;

    // What an answer carrying another number than the frame just sent is.
    enum class LateAnswers {
        // The answer all the same: the unit sends data again with the number
        // it first went with, so a session that sees those retries takes it.
        TAKE,
        // One that came too late for the frame before, passed over while the
        // session waits on: a short answer wait is then safe.
        PASS_OVER,
    };

    // Traffic on the link, each way: frames and their bytes as written.
    struct Traffic {
        long framesToUnit = 0;
        long bytesToUnit = 0;
        long framesFromUnit = 0;
        long bytesFromUnit = 0;
    };

    PollingSession(Cable& cable, std::chrono::milliseconds answerTimeout,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(5),
                   LateAnswers lateAnswers = LateAnswers::TAKE, DataHandler handler = {});
    PollingSession(const PollingSession&) = delete;
    PollingSession& operator=(const PollingSession&) = delete;
    ~PollingSession();

    void queue(std::uint8_t command, const peer::Bytes& payload);
    // The next data packet the unit sent, or nothing within the time.
    std::optional<peer::Frame> waitForData(std::chrono::milliseconds timeout);
    // True once every queued packet was delivered, within the time.
    bool waitUntilSent(std::chrono::milliseconds timeout);
    Traffic traffic() const;

    // The Ok for the next data from the unit is not sent (it is kept all the same).
    void loseNextAcknowledge();
    // The next poll carries the number of the frame before.
    void repeatNextPoll();
    // The next frame goes out with a wrong checksum.
    void corruptNextFrame();

private:
    struct Packet {
        std::uint8_t command;
        peer::Bytes payload;
    };
    void run();
    void turn();
    std::optional<peer::Frame> exchange(const peer::Bytes& packet);
    void write(const peer::Bytes& frame);
    void takeData(const peer::Frame& frame);
    bool takeFlag(bool& flag);

    PollingDov dov_;
    const std::chrono::milliseconds answerTimeout_;
    const std::chrono::milliseconds pause_;
    const LateAnswers lateAnswers_;
    const DataHandler handler_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Packet> outbox_;
    std::deque<peer::Frame> received_;
    Traffic traffic_;
    bool loseAcknowledge_ = false;
    bool repeatPoll_ = false;
    bool corrupt_ = false;
    bool stopping_ = false;
    // Only the session's thread touches these.
    std::uint8_t sequence_ = 0;
    std::optional<std::uint8_t> lastData_;
    // The last frame found no answer: the next goes with its number, as the
    // unit may have had it (Ack Retry then says so). After any answer a new
    // number is taken, since the unit counts data with the number of its
    // last answer, whatever it was, as a repeat.
    bool unanswered_ = false;
    std::thread thread_;
};

}  // namespace sim
