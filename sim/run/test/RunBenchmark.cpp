#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <thread>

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

// From starting the launcher to the first answer to the discovery query; the
// client asks again at once after each of its 2 s waits that found no unit.
void StartToDiscoveryAnswer(benchmark::State& state) {
    for (auto _ : state) {
        UnitRun run(DEFAULT_BOARD_DESCRIPTION);
        const auto start = Clock::now();
        if (!run.start()) throw std::runtime_error("no network: " + run.launcher().output());
        const RunResult found = run.clientOnceAnswered({"find"}, 120s);
        const auto answered = Clock::now();
        if (found.status != 0) throw std::runtime_error("no answer: " + found.output);
        state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
        run.stop();
    }
}
BENCHMARK(StartToDiscoveryAnswer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A 16 + 64 port unit with an idle peer on every port: the unit's share of
// one core over 10 s, starting `settle` seconds after it first answered the
// discovery query, beside the simulated board's own.
void IdleProcessorShare(benchmark::State& state) {
    const auto settle = std::chrono::seconds(state.range(0));
    constexpr auto WINDOW = 10s;
    for (auto _ : state) {
        UnitRun run(fullBoard());
        if (!run.start()) throw std::runtime_error("no network: " + run.launcher().output());
        if (run.clientOnceAnswered({"find"}, 120s).status != 0) throw std::runtime_error("no answer");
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
