#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ProcessorTime.h"
#include "UnitRun.h"
#include "sim/run/BoardHost.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string fullBoard() {
    std::string text = "dov_ports = 16\ncip_ports = 64\n";
    for (int port = 1; port <= 16; ++port) text += "dov " + std::to_string(port) + "\n";
    for (int port = 129; port < 129 + 64; ++port) text += "cip " + std::to_string(port) + "\n";
    return text;
}

// The unit's DISCOVERY switch on (id 18): it then prints the line that says
// its DOV side is on, the end of its start-up.
std::string withDiscoveryLines(const std::string& description) {
    return description + "debug = 18\n";
}

// Three runs each, every run shown with the slowest and the fastest.
void threeRuns(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics(
        "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// From starting the launcher to the unit's first answer to the discovery
// query: the client asks every 100 ms until a unit answers, and stops at
// that answer.
void StartToDiscoveryAnswer(benchmark::State& state, const std::string& description) {
    for (auto _ : state) {
        UnitRun run(description);
        const auto start = Clock::now();
        if (!run.start()) throw std::runtime_error("no network: " + run.launcher().output());
        const RunResult found =
            run.clientOnceAnswered({"--timeout", "100", "--answers", "1", "find"}, 120s);
        const auto answered = Clock::now();
        if (found.status != 0) throw std::runtime_error("no answer: " + found.output);
        state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
        run.stop();
    }
}
BENCHMARK_CAPTURE(StartToDiscoveryAnswer, default_board, std::string(DEFAULT_BOARD_DESCRIPTION))
    ->Apply(threeRuns);
BENCHMARK_CAPTURE(StartToDiscoveryAnswer, ports_16_64, fullBoard())->Apply(threeRuns);

// From starting the launcher to the end of the unit's start-up: the line
// saying its DOV side is on (after the LED test, the initial scan and the
// wait for the computers' names).
void StartToDovSideOn(benchmark::State& state, const std::string& description) {
    for (auto _ : state) {
        UnitRun run(withDiscoveryLines(description));
        const auto start = Clock::now();
        if (!run.start()) throw std::runtime_error("no network: " + run.launcher().output());
        const bool on =
            run.launcher().await("KelApp::init() - DovSide comms is On", 0, 120s).has_value();
        const auto done = Clock::now();
        if (!on)
            throw std::runtime_error("the DOV side did not come on: " + run.launcher().output());
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
        run.stop();
    }
}
BENCHMARK_CAPTURE(StartToDovSideOn, default_board, std::string(DEFAULT_BOARD_DESCRIPTION))
    ->Apply(threeRuns);
BENCHMARK_CAPTURE(StartToDovSideOn, ports_16_64, fullBoard())->Apply(threeRuns);

// A 16 + 64 port unit with an idle peer on every port: the unit's share of
// one core over 10 s, starting `settle` seconds after it first answered the
// discovery query, beside the simulated board's own.
void IdleProcessorShare(benchmark::State& state) {
    const auto settle = std::chrono::seconds(state.range(0));
    constexpr auto WINDOW = 10s;
    for (auto _ : state) {
        UnitRun run(fullBoard());
        if (!run.start()) throw std::runtime_error("no network: " + run.launcher().output());
        if (run.clientOnceAnswered({"find"}, 120s).status != 0)
            throw std::runtime_error("no answer");
        const std::optional<pid_t> unit = run.unitProcess();
        if (!unit) throw std::runtime_error("no unit process");
        std::this_thread::sleep_for(settle);
        const ProcessorTime before = processorTime(*unit);
        std::this_thread::sleep_for(WINDOW);
        const ProcessorTime after = processorTime(*unit);
        state.counters["unit_percent"] = percentOfOneCore(after.unit - before.unit, WINDOW);
        state.counters["board_percent"] = percentOfOneCore(after.board - before.board, WINDOW);
        run.stop();
    }
}
BENCHMARK(IdleProcessorShare)->Arg(5)->Arg(90)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sim::run::test

BENCHMARK_MAIN();
