#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "comms/Server.h"
#include "core/CoreLock.h"
#include "core/DynamicDB.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/handling/InstalledUnit.h"
#include "sim/fixtures/handling/RoutePeers.h"
#include "sim/fixtures/handling/UnitUids.h"

namespace {

using namespace keltest;
using Clock = std::chrono::steady_clock;

// A unit of one DOV-side and one CIP-side port in a private network: a
// station on port 1, its computer on port 129, the route handling installed.
struct Unit {
    sim::NetworkSandbox network;
    InstalledUnit installed{self, 1, 1};
    sim::Board& board = installed.board;
    CommsController& controller = installed.controller;
    bool started = false;

    Unit() {
        const CoreLockHolder core;
        DynamicDB& db = DynamicDB::instance();
        db.addConnectedDov(1, new Link(1, 1, new Device(dovA, sim::unicodeText("dov"))));
        db.addConnectedCip(129, new Link(129, 1, new Device(cipA, sim::unicodeText("cip"))));
    }
    void start() {
        if (started) return;
        started = controller.startupComms() == 1;
        controller.setOutportDeviceConnectedType(129, UID::CIP);
    }
};

// The TCP server that the controller starts is built first, so that it
// outlives the unit at exit.
Unit& unit() {
    static Server& server = Server::instance();
    static Unit u;
    benchmark::DoNotOptimize(server);
    return u;
}

const Bytes request = wire(RouteRequestKel(cipA, dovA, 1, 1));
const Bytes unlock = from(wire(RouteUnlockKel(self)), dovA);

// One pass of the communications thread that takes the request from the
// station's port and leaves the grant on it, on the calling thread; the
// unlock that ends the request again is a pass of its own, not timed.
double passSeconds = 0;

void BM_PassWithARequest(benchmark::State& state) {
    Unit& u = unit();
    if (u.started) {
        state.SkipWithError("the communications thread is running");
        return;
    }
    ALIInportTxRx& port = u.controller.inport(1);
    std::uint8_t grant[255];
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        port.slave().receiveQueue().pushBuffer(request.data(), static_cast<int>(request.size()));
        u.controller.servePass();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(port.slave().transmitQueue().popBuffer(grant));
        port.slave().receiveQueue().pushBuffer(unlock.data(), static_cast<int>(unlock.size()));
        u.controller.servePass();
        const double seconds = std::chrono::duration<double>(end - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    passSeconds = total / static_cast<double>(state.iterations());
}

// From the station's request leaving its node to the grant arriving there,
// through the link, the communications thread and the station's polls every
// period (the argument, in microseconds). The protocol's bound is one poll
// period and one pass; the counters give both, the mean and the worst time
// measured, and their ratios to the bound.
void BM_RequestToGrant(benchmark::State& state) {
    Unit& u = unit();
    if (!u.network.ready()) {
        state.SkipWithError(u.network.reason().c_str());
        return;
    }
    u.board.stretchLinkTimeouts(10);
    u.start();
    sim::FakeCip computer(u.board.cable(129));
    const std::chrono::microseconds period(state.range(0));
    Station station(u.board.cable(1), period);
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!station.send(request) || !station.await(RouteInfo::TYPE)) {
            state.SkipWithError("no grant");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        station.send(unlock);
    }
    const double mean = total / static_cast<double>(state.iterations());
    const double bound = std::chrono::duration<double>(period).count() + passSeconds;
    state.counters["poll_period_us"] = std::chrono::duration<double, std::micro>(period).count();
    state.counters["pass_us"] = passSeconds * 1e6;
    state.counters["bound_us"] = bound * 1e6;
    state.counters["measured_us"] = mean * 1e6;
    state.counters["measured_per_bound"] = mean / bound;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["worst_per_bound"] = worst / bound;
}

}  // namespace

BENCHMARK(BM_PassWithARequest)->UseManualTime();
BENCHMARK(BM_RequestToGrant)->UseManualTime()->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(200);

BENCHMARK_MAIN();
