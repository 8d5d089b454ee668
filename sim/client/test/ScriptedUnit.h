#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

namespace sim::client {

using Bytes = std::vector<std::uint8_t>;

// A stand-in for a unit on its network, made in the unit's namespace: it
// takes the client's requests and answers each with the bytes scripted for
// it, in order.
//   TCP (the unit's port 9734): a connection per request; each part of the
//   answer is written, then the connection is closed. An empty answer keeps
//   the connection open and silent.
//   UDP (port 9737): each part is broadcast as a datagram as it stands (the
//   configuration ID is the script's); datagrams from its own address are
//   not requests.
// Requests beyond the script are recorded and not answered.
class ScriptedUnit {
public:
    enum Transport { TCP, UDP };
    using Answer = std::vector<Bytes>;

    ScriptedUnit(Transport transport, std::vector<Answer> script);
    ~ScriptedUnit();
    ScriptedUnit(const ScriptedUnit&) = delete;
    ScriptedUnit& operator=(const ScriptedUnit&) = delete;

    // The requests taken once `count` have come, or those taken when the
    // limit ran out: a TCP request's bytes, or a whole datagram.
    std::vector<Bytes> awaitRequests(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void serve();
    // Records a request; its place in the script.
    std::size_t record(const Bytes& request);
    void serveConnection(int connection);
    void serveDatagram();
    // Waits for the descriptor to be readable; false once the unit stops.
    bool readable(int fd) const;
    const Answer* answerFor(std::size_t index) const;

    const Transport transport_;
    const std::vector<Answer> script_;
    platform::UniqueFd socket_;
    platform::UniqueFd stopRead_;
    platform::UniqueFd stopWrite_;
    mutable std::mutex lock_;  // guards requests_
    mutable std::condition_variable taken_;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

}  // namespace sim::client
