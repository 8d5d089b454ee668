#include <benchmark/benchmark.h>
#include <pthread.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "comms/CommsController.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "dezedu/UID.h"
#include "sim/board/Board.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/fixtures/ThreadCpu.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/TestUid.h"

namespace {

constexpr auto peerUid = &sim::testUid;

// A full unit, 16 DOV-side and 64 CIP-side ports, each cabled to an idle
// peer (a station polling, a pod waiting to be polled), its link
// communications running in a private network.
struct Unit {
    sim::NetworkSandbox network;
    sim::Board board{16, 64};
    CommsController controller{PortMap(16, 64)};
    sim::ScopedInstall<OutboundQueue> outbound{controller};
    std::vector<std::unique_ptr<sim::PeerDevice>> devices;
    std::vector<std::unique_ptr<sim::AnsweringLink>> pods;
    std::vector<std::unique_ptr<sim::PollingLink>> stations;

    Unit() {
        DynamicDB::instance().setPortMap(PortMap(16, 64));
        for (int i = 0; i < 64; ++i) {
            devices.push_back(
                std::make_unique<sim::CipPeer>(peerUid(UID::CIP, i), UnicodeString()));
            pods.push_back(
                std::make_unique<sim::AnsweringLink>(board.cable(129 + i), *devices.back()));
        }
        for (int i = 0; i < 16; ++i) {
            devices.push_back(
                std::make_unique<sim::DovPeer>(peerUid(UID::DOV, i), UnicodeString()));
            stations.push_back(
                std::make_unique<sim::PollingLink>(board.cable(1 + i), *devices.back()));
        }
    }
};

// Processor time of the hot-plug thread, as a share of one core, over ten
// seconds of scanning with every cable in place and nothing changing.
void BM_HotPlugThreadIdle(benchmark::State& state) {
    Unit unit;
    if (!unit.network.ready()) {
        state.SkipWithError(unit.network.reason().c_str());
        return;
    }
    unit.controller.startupComms();
    PortScanner& scanner = PortScanner::instance();
    const auto started = std::chrono::steady_clock::now();
    const pthread_t thread = scanner.startHotPlugHandler();
    // The first pass finds every cable; idle running starts after it.
    const auto deadline = started + std::chrono::seconds(30);
    while (scanner.connectedPorts().size() < 80 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Every pod named, as discovery marks them once they answered: idle, no
    // port is pinged again.
    for (int port = 129; port <= 192; ++port) scanner.setNameReceived(port);
    state.counters["first_pass_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (auto _ : state) {
        const double before = sim::threadCpuSeconds(thread);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["hotplug_cpu_ms_per_s"] =
            1000.0 * (sim::threadCpuSeconds(thread) - before) / wall;
    }
    state.counters["ports_found"] = static_cast<double>(scanner.connectedPorts().size());
    scanner.stopHotPlugHandler();
    unit.controller.shutdownComms();
}
BENCHMARK(BM_HotPlugThreadIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
