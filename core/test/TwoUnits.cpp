/*
 * Runs two routing units as forked child processes and gives a test in the parent control over the
 * messages between them. Each command goes down a pipe as a command byte and a frame; the child
 * performs it on its own singletons and sends back a count and that many frames. The fixture sorts
 * those replies into two cable queues, one for each direction, and a list for each unit of what
 * its other devices hear. Nothing crosses the cable until the test calls down(), up() or settle(),
 * and each call waits for its reply, so the order of events is fixed by the test.
 */
#include "core/test/TwoUnits.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <thread>

#include "core/DeviceDiscovery.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"

namespace routetest {
namespace {

// The first byte of a command, written by ask() and matched in runUnit(). A byte that matches none
// of these is still answered, with a count of 0.
constexpr std::uint8_t DELIVER = 'D';
constexpr std::uint8_t DISCONNECT = 'X';
constexpr std::uint8_t STATE = 'S';
// How long a unit may take to answer on a loaded machine; only a failing test waits it out.
constexpr int ANSWER_MS = 20000;
// The order of this table is the layout of the state reply: stateBytes() writes one pair of values
// for each port and UnitProcess::state() reads them back by the same index.
constexpr int PORTS[] = {1, 2, 3, 4, 129, 130, 131, 132};

// A pipe may take only part of the data, so this goes on from where the last write stopped. An
// interrupted write is tried again, and a size of 0 succeeds without touching the pointer, as for
// the empty frame of a state command.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes; false on the end of the pipe, an error or, with
// a time limit (-1: none), when the bytes do not come within it.
bool readAll(int fd, void* data, std::size_t size, int timeoutMs) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        // Waiting in poll first keeps the read from blocking past the limit. Each turn of the loop
        // starts the limit afresh, so it bounds the wait for the next bytes and not the whole
        // transfer. A closed pipe also wakes poll; the read then returns 0 and the result is
        // false.
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, timeoutMs);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A frame is the port, the length and then the bytes, so a message of 10 bytes takes 18 on the
// pipe. The two numbers go in the machine's own byte order, which both ends share because one is a
// fork of the other.
bool writeFrame(int fd, std::int32_t port, const Bytes& bytes) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    return writeAll(fd, &port, sizeof port) && writeAll(fd, &length, sizeof length) &&
           writeAll(fd, bytes.data(), bytes.size());
}

bool readFrame(int fd, std::int32_t& port, Bytes& bytes, int timeoutMs) {
    std::uint32_t length = 0;
    if (!readAll(fd, &port, sizeof port, timeoutMs) ||
        !readAll(fd, &length, sizeof length, timeoutMs)) {
        return false;
    }
    // The buffer takes the announced length before the read, so after a failure it may hold bytes
    // that never arrived.
    bytes.resize(length);
    return readAll(fd, bytes.data(), length, timeoutMs);
}

// A received message handed to the route handling, as the packet factory
// and the route messages' handling hand it over.
void handle(int port, const Bytes& bytes) {
    RouteHandler& handler = RouteHandler::instance();
    const WireBytes wire(bytes.data(), static_cast<int>(bytes.size()));
    // The type is read from the fourth byte. A message of three bytes or fewer has none and counts
    // as type 0.
    switch (bytes.size() > 3 ? bytes[3] : 0) {
        case RouteRequest::TYPE: {
            const RouteRequestKel m(wire);
            handler.routeRequest(port, m.getDestination(), m.getSource(),
                                 static_cast<int>(m.getKeymse()), static_cast<int>(m.getVideo()));
            break;
        }
        case RouteInfo::TYPE: {
            const RouteInfoKel m(wire);
            handler.routeInfo(port, m.getDestination(), m.getSource(), m.getRoute(),
                              static_cast<int>(m.getKeymse()), static_cast<int>(m.getVideo()));
            break;
        }
        case RouteRefuse::TYPE: {
            const RouteRefuseKel m(wire);
            handler.routeRefuse(port, m.getDovUid(), m.getCipUid(), static_cast<int>(m.getMode()),
                                static_cast<int>(m.getReason()));
            break;
        }
        case RouteUnlock::TYPE:
            handler.routeUnlock(port);
            break;
        case RouteAdd::TYPE: {
            const RouteAddKel m(wire);
            handler.routeAdd(port, m.getDestination(), m.getSource(), m.getRoute(),
                             static_cast<int>(m.getKeymse()), static_cast<int>(m.getVideo()));
            break;
        }
        case RouteRemove::TYPE: {
            const RouteRemoveKel m(wire);
            handler.routeRemove(port, m.getDovUid(), m.getCipUid());
            break;
        }
        default:
            break;
    }
}

// The state as 18 integers, then the UID of the pending request's destination: the pending flag,
// the locked port, and for each of the eight ports its user count and switched output. A count of
// -1 marks a port without a link, to keep it apart from a link with 0 users.
Bytes stateBytes() {
    RouteHandler& handler = RouteHandler::instance();
    DynamicDB& db = DynamicDB::instance();
    std::vector<std::int32_t> values = {handler.isProcessingRouteRequest(),
                                        handler.getLockedPort()};
    for (int port : PORTS) {
        const Link* link = db.getLink(port);
        values.push_back(link == nullptr ? -1 : link->getCount());
        values.push_back(db.getSwitchedOutPort(port));
    }
    Bytes bytes(values.size() * sizeof(std::int32_t) + UID::WIRE_SIZE);
    std::memcpy(bytes.data(), values.data(), values.size() * sizeof(std::int32_t));
    handler.getPendingDov().getBytes(bytes.data() + values.size() * sizeof(std::int32_t));
    return bytes;
}

// The unit's side: set up, then serve the test's commands until it closes
// the pipe. Never returns to the test's code.
[[noreturn]] void runUnit(const UID& self, const std::function<bool()>& cable, int in, int out) {
    {
        // The board, the queue and the identity must last as long as commands are served. The
        // inner block ends them before _exit, which runs no destructors and no exit handlers, so
        // the child never goes on with the test program it was forked from.
        Debug::instance().clearSwitches();
        DynamicDB::instance().setPortMap(PortMap(4, 4));
        sim::Board board(4, 4);
        sim::RecordingQueue queue;
        sim::ScopedIdentity identity(self);
        // The cables are recorded here, after the fork, so they land in this process's database
        // and not in the test's.
        const std::uint8_t ready = cable() ? 1 : 0;
        writeAll(out, &ready, 1);
        for (;;) {
            std::uint8_t command = 0;
            std::int32_t port = 0;
            Bytes bytes;
            // No time limit here, since the test may pause between commands. The loop ends when
            // the pipe closes, which is how the destructor stops the unit.
            if (!readAll(in, &command, 1, -1) || !readFrame(in, port, bytes, -1)) break;
            // Cleared before each command, so a reply holds only what that command made the unit
            // send. Anything sent while the cables were recorded is dropped here too.
            queue.sent.clear();
            if (command == DELIVER) handle(port, bytes);
            if (command == DISCONNECT) DeviceDiscovery::instance().deviceDisconnected(port);
            std::vector<sim::RecordingQueue::Sent> reply = queue.sent;
            // The state travels as a single frame; its port 0 has no meaning.
            if (command == STATE) reply = {{0, stateBytes()}};
            const auto count = static_cast<std::uint32_t>(reply.size());
            if (!writeAll(out, &count, sizeof count)) break;
            for (const auto& sent : reply) writeFrame(out, sent.port, sent.bytes);
        }
    }
    ::_exit(0);
}

Link* newLink(int port, const UID& device, int remotePort) {
    return new Link(port, remotePort, new Device(device, sim::unicodeText("unit")));
}

}  // namespace

UnitProcess::UnitProcess(const UID& self, const std::function<bool()>& cable) {
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) {
        ADD_FAILURE() << "no pipe for the unit: " << std::strerror(errno);
        return;
    }
    // Nothing written before the fork is written twice.
    std::cout.flush();
    std::fflush(nullptr);
    // If the fork fails, child_ is negative: the parent's path below reports it, and the
    // destructor then closes the pipes but waits for no process.
    child_ = ::fork();
    if (child_ == 0) {
        ::close(down[1]);
        ::close(up[0]);
        runUnit(self, cable, down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    toChild_ = down[1];
    fromChild_ = up[0];
    std::uint8_t ready = 0;
    // Waiting for this byte means the cables are recorded before the first command is sent.
    if (child_ < 0 || !readAll(fromChild_, &ready, 1, ANSWER_MS) || ready != 1) {
        ADD_FAILURE() << "the unit did not start with its cables";
    }
}

// Closing the command pipe makes the child leave its loop. It is then given ANSWER_MS to exit
// before it is killed, and it is reaped either way so that no zombie stays behind.
UnitProcess::~UnitProcess() {
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
    if (child_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_MS);
    while (::waitpid(child_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// One command and its whole reply, in the order the unit sent the messages. On a failure the test
// is marked failed and the messages read so far are returned.
std::vector<Sent> UnitProcess::ask(std::uint8_t command, int port, const Bytes& bytes) {
    std::vector<Sent> sent;
    std::uint32_t count = 0;
    if (!writeAll(toChild_, &command, 1) || !writeFrame(toChild_, port, bytes) ||
        !readAll(fromChild_, &count, sizeof count, ANSWER_MS)) {
        ADD_FAILURE() << "the unit did not answer";
        return sent;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t to = 0;
        Bytes message;
        if (!readFrame(fromChild_, to, message, ANSWER_MS)) {
            ADD_FAILURE() << "the unit's answer was cut short";
            break;
        }
        sent.push_back({to, message});
    }
    return sent;
}

std::vector<Sent> UnitProcess::deliver(int port, const Bytes& bytes) {
    return ask(DELIVER, port, bytes);
}

std::vector<Sent> UnitProcess::disconnect(int port) {
    return ask(DISCONNECT, port, {});
}

UnitState UnitProcess::state() {
    UnitState state;
    const std::vector<Sent> reply = ask(STATE, 0, {});
    const std::size_t ints = 2 + 2 * std::size(PORTS);
    if (reply.size() != 1 ||
        reply[0].bytes.size() != ints * sizeof(std::int32_t) + UID::WIRE_SIZE) {
        ADD_FAILURE() << "the unit's state was not understood";
        return state;
    }
    std::vector<std::int32_t> values(ints);
    std::memcpy(values.data(), reply[0].bytes.data(), ints * sizeof(std::int32_t));
    state.pending = values[0];
    state.lockedPort = values[1];
    // The pair for index i starts at 2 + 2 * i: port 129 has index 4, so its users are values[10]
    // and its output values[11]. Ports without a link are left out of users, and ports switched to
    // nothing out of switched.
    for (std::size_t i = 0; i < std::size(PORTS); ++i) {
        if (values[2 + 2 * i] >= 0) state.users[PORTS[i]] = values[2 + 2 * i];
        if (values[3 + 2 * i] != 0) state.switched[PORTS[i]] = values[3 + 2 * i];
    }
    state.pendingDov = UID(reply[0].bytes.data() + ints * sizeof(std::int32_t));
    return state;
}

// Each UID is both a unit's own identity and the device the other unit records at its end of the
// cable.
const UID TwoUnits::upperUid = uid(UID::KEL, 11);
const UID TwoUnits::lowerUid = uid(UID::KEL, 12);

void TwoUnits::SetUp() {
    upper_ = std::make_unique<UnitProcess>(upperUid, [] {
        DynamicDB& db = DynamicDB::instance();
        return db.addConnectedDov(1, newLink(1, dov1, 7)) == 1 &&
               db.addConnectedDov(2, newLink(2, dov2, 7)) == 1 &&
               db.addConnectedKel(3, newLink(3, kelUp, 0x81)) == 1 &&
               db.addConnectedKel(129, newLink(129, lowerUid, 1)) == 1 &&
               db.remoteCipConnected(129, cip1, sim::unicodeText("c")) == 1 &&
               db.remoteCipConnected(129, cip2, sim::unicodeText("c")) == 1;
    });
    // This child inherits the upper unit's open pipe ends, so the upper unit sees its pipe close
    // only once this process is gone. The members are destroyed in reverse order, lower_ first;
    // the other way round, the upper unit would be waited for until ANSWER_MS ran out.
    lower_ = std::make_unique<UnitProcess>(lowerUid, [] {
        DynamicDB& db = DynamicDB::instance();
        return db.addConnectedKel(1, newLink(1, upperUid, 0x81)) == 1 &&
               db.addConnectedDov(2, newLink(2, dov3, 7)) == 1 &&
               db.addConnectedCip(129, newLink(129, cip1, 5)) == 1 &&
               db.addConnectedCip(130, newLink(130, cip2, 5)) == 1;
    });
}

// Port 129 of the upper unit and port 1 of the lower are the two ends of the cable, so what is
// sent there waits in a queue and never shows up in heard().
void TwoUnits::route(UnitProcess& from, std::vector<Sent> sent) {
    for (Sent& s : sent) {
        if (&from == upper_.get() && s.port == 129) {
            towardsLower_.push_back(std::move(s.bytes));
        } else if (&from == lower_.get() && s.port == 1) {
            towardsUpper_.push_back(std::move(s.bytes));
        } else {
            heard_[&from].push_back(std::move(s));
        }
    }
}

void TwoUnits::send(UnitProcess& unit, int port, const Bytes& bytes) {
    route(unit, unit.deliver(port, bytes));
}

void TwoUnits::lose(UnitProcess& unit, int port) {
    route(unit, unit.disconnect(port));
}

bool TwoUnits::down() {
    if (towardsLower_.empty()) return false;
    // Taken off the queue before delivery, because send() files the replies at once: an answer on
    // port 1 joins towardsUpper_ and stays there until up().
    const Bytes bytes = std::move(towardsLower_.front());
    towardsLower_.pop_front();
    send(*lower_, 1, bytes);
    return true;
}

bool TwoUnits::up() {
    if (towardsUpper_.empty()) return false;
    const Bytes bytes = std::move(towardsUpper_.front());
    towardsUpper_.pop_front();
    send(*upper_, 129, bytes);
    return true;
}

void TwoUnits::settle() {
    // The upward queue moves only while the downward one is empty. A delivery may queue more
    // messages, so this ends when neither direction holds any.
    while (down() || up()) {
    }
}

std::vector<Sent> TwoUnits::heard(UnitProcess& unit) {
    std::vector<Sent> result;
    // The swap empties the stored list, so each message is reported once; a unit that has sent
    // nothing gives an empty list.
    result.swap(heard_[&unit]);
    return result;
}

}  // namespace routetest
