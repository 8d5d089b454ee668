#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/UniqueFd.h"
#include "sim/client/ReceivedMessages.h"

namespace sim::client {

// A time limit on the platform clock, counted from its making.
class Deadline {
public:
    explicit Deadline(int milliseconds);
    // Milliseconds left, 0 once it has passed.
    int left() const;

private:
    platform::Clock::Duration end_;
};

// What one request over TCP came to. The unit's server writes at most one
// answer and then closes the connection, so the answer is what came before
// the close.
struct TcpAnswer {
    enum Outcome {
        SENT,         // sent, no answer awaited
        ANSWERED,     // the unit closed the connection; `bytes` is what came before
        TIMED_OUT,    // not closed by the deadline; `bytes` is what came so far
        UNREACHABLE,  // no connection, or the request not sent: `problem` says why
        TOO_LONG,     // more than the longest message came
    };
    Outcome outcome = UNREACHABLE;
    Bytes bytes;
    std::string problem;
};

// Connects to the unit's TCP server, writes the request and, when asked to,
// reads until the unit closes the connection, all before the deadline.
TcpAnswer askOverTcp(const in_addr& unit, const Bytes& request, const Deadline& deadline,
                     bool awaitAnswer);

// A datagram and the address it came from.
struct Datagram {
    std::string sender;
    Bytes bytes;
};

// A socket on the DEZEDU UDP port of every local address, allowed to
// broadcast: the units answer by broadcast to that port.
class BroadcastSocket {
public:
    BroadcastSocket();

    // Empty when the socket is ready; otherwise what failed.
    const std::string& problem() const { return problem_; }
    // Whether the whole datagram went to the address's DEZEDU port.
    bool send(const in_addr& to, const Bytes& datagram);
    // The next datagram that comes before the deadline.
    std::optional<Datagram> receive(const Deadline& deadline);

private:
    platform::UniqueFd socket_;
    std::string problem_;
};

// The dotted form of an address.
std::string dotted(const in_addr& address);

}  // namespace sim::client
