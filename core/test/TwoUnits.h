#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "sim/fixtures/core/RouteFixture.h"

namespace routetest {

using Bytes = std::vector<std::uint8_t>;

// What a unit reports of itself: its pending request, the user count of the
// link on each port (none: no link) and the output each input is switched to.
struct UnitState {
    int pending = 0;
    int lockedPort = 0;
    UID pendingDov;
    std::map<int, int> users;
    std::map<int, int> switched;
};

// One unit of 4 DOV-side and 4 CIP-side ports in a process of its own (its
// route handling, live database, matrix and identity are that process's
// singletons), cabled as `cable` records it there (false: it could not). A
// message delivered is handled at once, as the packet factory hands it
// over, and what the unit sent meanwhile comes back.
class UnitProcess {
public:
    UnitProcess(const UID& self, const std::function<bool()>& cable);
    ~UnitProcess();
    UnitProcess(const UnitProcess&) = delete;
    UnitProcess& operator=(const UnitProcess&) = delete;

    // The message arrives on the port.
    std::vector<Sent> deliver(int port, const Bytes& bytes);
    // The port scanner finds the port's cable gone.
    std::vector<Sent> disconnect(int port);
    UnitState state();

private:
    std::vector<Sent> ask(std::uint8_t command, int port, const Bytes& bytes);

    pid_t child_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// Two units of a cascade: the upper unit's port 129 is cabled to the lower
// unit's port 1. The upper unit has stations dov1 on 1 and dov2 on 2 and a
// unit above (kelUp) on 3; the lower unit has cip1 on 129, cip2 on 130 and
// the station dov3 on 2. The test is every station and the cable: what a
// unit sends between the two waits on the cable, in order, until the test
// carries the next message across, so it sets the order in which the two
// units' messages cross.
class TwoUnits : public ::testing::Test {
protected:
    static const UID upperUid, lowerUid;

    void SetUp() override;

    // A message from the device on the port of the unit.
    void send(UnitProcess& unit, int port, const Bytes& bytes);
    // The unit's scanner finds the port's cable gone.
    void lose(UnitProcess& unit, int port);
    // The next message on the cable towards the lower (upper) unit carried
    // across; false when the cable holds none.
    bool down();
    bool up();
    // Everything on the cable carried across, either way, until it is empty.
    void settle();
    // What the unit sent to the devices on its other ports since the last call.
    std::vector<Sent> heard(UnitProcess& unit);

    std::unique_ptr<UnitProcess> upper_;
    std::unique_ptr<UnitProcess> lower_;

private:
    void route(UnitProcess& from, std::vector<Sent> sent);

    std::deque<Bytes> towardsLower_;
    std::deque<Bytes> towardsUpper_;
    std::map<UnitProcess*, std::vector<Sent>> heard_;
};

}  // namespace routetest
