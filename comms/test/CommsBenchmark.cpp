#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>
#include <vector>

#include "comms/CommsController.h"
#include "comms/DezeduFactoryFilter.h"
#include "comms/test/PingResponder.h"
#include "sim/board/Board.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A full unit: 16 DOV-side and 64 CIP-side ports with nothing attached, in a
// private network, the ping responder as its factory.
struct Unit {
    sim::NetworkSandbox network;
    sim::Board board{16, 64};
    PingResponder factory;
    CommsController controller{PortMap(16, 64)};
    sim::ScopedInstall<OutboundQueue> outbound{controller};
    Unit() { DezeduFactoryFilter::instance().setFactory(&factory); }
};

Unit& unit() {
    static Unit u;
    return u;
}

// A ping taken from a DOV-side port's receive queue to the echo waiting in
// its transmit queue, on the calling thread.
void BM_InboundRoad(benchmark::State& state) {
    CommsController& controller = unit().controller;
    const PingResponder::Packet ping = PingResponder::ping();
    std::uint8_t echo[255];
    for (auto _ : state) {
        controller.inport(1).slave().receiveQueue().pushBuffer(ping.data(), 4);
        controller.servePass();
        benchmark::DoNotOptimize(controller.inport(1).slave().transmitQueue().popBuffer(echo));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InboundRoad);

// Processor time of every communications thread running for ten seconds
// with nothing attached, as a share of one core.
void BM_IdleThreads(benchmark::State& state) {
    Unit& u = unit();
    if (!u.network.ready()) {
        state.SkipWithError(u.network.reason().c_str());
        return;
    }
    CommsController& controller = u.controller;
    controller.startupComms();
    for (auto _ : state) {
        const double before = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["idle_cpu_percent"] = 100.0 * (cpuSeconds() - before) / wall;
    }
    controller.shutdownComms();
}
BENCHMARK(BM_IdleThreads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
