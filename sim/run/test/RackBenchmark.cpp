#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ProcessorTime.h"
#include "RackUnits.h"
#include "UnitRun.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

constexpr int UNITS = 3;

// A station on unit 1 and a computer on port 130 of each unit, so a route
// crosses one, two or three units.
const char* const LATENCY_RACK =
    "unit 1\ndov_ports = 4\ncip_ports = 4\ndov 1 Desk\ncip 130 Server 1\n"
    "unit 2\ndov_ports = 4\ncip_ports = 4\ncip 130 Server 2\n"
    "unit 3\ndov_ports = 4\ncip_ports = 4\ncip 130 Server 3\n"
    "cable 1:129 2:1\ncable 2:129 3:1\n";

// What bounds a grant on the simulated board: the station's poll period
// (PollingLink's), and the CIP-side master's sweep period at each unit
// (ALIOutportTxRx's). The request waits for the station's next poll and the
// route information for the one after; each cable between two units is
// crossed twice, each time waiting for the upper unit's next sweep. The
// communications thread's passes (2N - 1 of them) come on top; they take
// microseconds (route_benchmark's BM_PassWithARequest).
constexpr auto POLL_PERIOD = 20ms;
constexpr auto SWEEP_PERIOD = 100ms;

std::chrono::milliseconds bound(int units) {
    return 2 * POLL_PERIOD + 2 * (units - 1) * SWEEP_PERIOD;
}

// Started by the first latency run, stopped before the idle runs.
std::unique_ptr<UnitRun> latency;

UnitRun& latencyRack() {
    if (latency) return *latency;
    latency = std::make_unique<UnitRun>(LATENCY_RACK, UnitRun::RACK);
    if (!latency->start() || !awaitRackUp(*latency, UNITS, 120s)) {
        throw std::runtime_error("the rack did not come up: " + latency->launcher().output());
    }
    return *latency;
}

double percentile(std::vector<double> sorted, double fraction) {
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) +
                                           0.5)];
}

// From unit 1's station asking for the computer on port 130 of unit N to
// the route information reaching it, as the station times it; the route is
// added and removed again between requests. The counters give the median,
// the spread and the protocol's bound beside them.
void RouteGrantAcrossUnits(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    constexpr int REQUESTS = 40;
    UnitRun& rack = latencyRack();
    const std::string route = "route 1 " + std::to_string(units) + ":130";
    if (rack.boardUntil(route, "switched", 60s, 1).find("switched") == std::string::npos) {
        state.SkipWithError("the route was never switched");
        return;
    }
    rack.board("unroute 1", 1);
    for (auto _ : state) {
        std::vector<double> grants;
        int failed = 0;
        for (int i = 0; i < REQUESTS; ++i) {
            const bool switched = rack.board(route, 1).find("switched") != std::string::npos;
            const std::string granted = rack.board("granted 1", 1);
            const std::size_t after = granted.find("after ");
            if (switched && after != std::string::npos) {
                grants.push_back(std::stod(granted.substr(after + 6)) / 1000.0);
            } else {
                ++failed;
            }
            rack.board("unroute 1", 1);
        }
        if (grants.empty()) {
            state.SkipWithError("no request was granted");
            return;
        }
        const double limit = std::chrono::duration<double, std::milli>(bound(units)).count();
        const double median = percentile(grants, 0.5);
        state.SetIterationTime(median / 1000.0);
        state.counters["requests"] = static_cast<double>(grants.size());
        state.counters["failed"] = failed;
        state.counters["min_ms"] = percentile(grants, 0.0);
        state.counters["p10_ms"] = percentile(grants, 0.1);
        state.counters["median_ms"] = median;
        state.counters["p90_ms"] = percentile(grants, 0.9);
        state.counters["max_ms"] = percentile(grants, 1.0);
        state.counters["bound_ms"] = limit;
        state.counters["median_per_bound"] = median / limit;
        state.counters["max_per_bound"] = percentile(grants, 1.0) / limit;
    }
}
BENCHMARK(RouteGrantAcrossUnits)
    ->DenseRange(1, UNITS)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The rack the repository ships, idle: each unit's share of one core over
// 10 s, starting `settle` seconds after all three answered the discovery
// query, beside its simulated board's own.
void IdleRackProcessorShare(benchmark::State& state) {
    const auto settle = std::chrono::seconds(state.range(0));
    constexpr auto WINDOW = 10s;
    latency.reset();
    for (auto _ : state) {
        UnitRun rack(shippedRack(), UnitRun::RACK);
        if (!rack.start() || !awaitRackUp(rack, UNITS, 120s)) {
            throw std::runtime_error("the rack did not come up: " + rack.launcher().output());
        }
        std::vector<pid_t> units;
        for (int unit = 1; unit <= UNITS; ++unit) {
            const std::optional<pid_t> pid = rack.unitProcess(unit);
            if (!pid) throw std::runtime_error("no process of unit " + std::to_string(unit));
            units.push_back(*pid);
        }
        std::this_thread::sleep_for(settle);
        std::vector<ProcessorTime> before;
        for (pid_t pid : units) before.push_back(processorTime(pid));
        std::this_thread::sleep_for(WINDOW);
        for (int unit = 1; unit <= UNITS; ++unit) {
            const ProcessorTime after = processorTime(units[static_cast<std::size_t>(unit - 1)]);
            const ProcessorTime& start = before[static_cast<std::size_t>(unit - 1)];
            const std::string name = "unit" + std::to_string(unit);
            state.counters[name + "_percent"] = percentOfOneCore(after.unit - start.unit, WINDOW);
            state.counters[name + "_board_percent"] =
                percentOfOneCore(after.board - start.board, WINDOW);
        }
        rack.stop();
    }
}
BENCHMARK(IdleRackProcessorShare)->Arg(5)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sim::run::test

BENCHMARK_MAIN();
