// A 256 KB DOV image sent through the update module to the updating DOV over
// a simulated cable, with the traffic on the link (beside a 1 KB image, which
// shows the cost that does not grow with the image); and one idle poll round
// trip on the same link, the unit of the protocol's bound: each 128-byte
// sector costs the DOV two exchanges (its request, answered Ok, and a poll,
// answered with the sector), so 2048 sectors need at least 4096 round trips.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "devicelink/DefaultUpdateModule.h"
#include "devicelink/DezeduSocket.h"
#include "devicelink/DovFirmwareSignature.h"
#include "sim/board/Board.h"
#include "sim/board/PollingDov.h"
#include "sim/board/UpdatingDov.h"
#include "sim/fixtures/DovImage.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* DEVICE = "/dev/dlout0";
constexpr const char* IMAGE = "/home/adminupgrade_user/DOV.IMG";
const std::vector<std::uint8_t> UNIT_UID = {0x01, 10, 15, 0x00, 0x43, 0x21, 0x20, 0x20};
const std::vector<std::uint8_t> DOV_UID = {0x01, 10, 14, 0x00, 0x12, 0x34, 0x40, 0x40};

void SendImage(benchmark::State& state) {
    sim::Board board(1, 1);
    sim::TempBoardRoot root;
    const auto size = static_cast<std::size_t>(state.range(0));
    const sim::DovImage image(text(DovFirmwareSignature::logo()),
                              text(DovFirmwareSignature::productPrefix()), size);
    root.writeFile(IMAGE, image.text());
    sim::UpdatingDov::Traffic traffic;
    for (auto _ : state) {
        sim::UpdatingDov::Script script;
        script.uid = DOV_UID;
        // The unit answers within microseconds here; a short answer wait keeps
        // the DOV's polls before the link opens and after it closes from
        // counting in the time.
        sim::UpdatingDov dov(board.cable(1), script, 20ms, 0ms);
        DefaultUpdateModule module;
        if (module.update(DEVICE, IMAGE, UNIT_UID.data()) != UpdateModule::SUCCESS)
            throw std::runtime_error("the update failed");
        state.PauseTiming();
        if (dov.sectors().size() != (size + 127) / 128) throw std::runtime_error("sectors lost");
        traffic = dov.traffic();
        state.ResumeTiming();
    }
    state.counters["frames_to_unit"] = static_cast<double>(traffic.framesToUnit);
    state.counters["bytes_to_unit"] = static_cast<double>(traffic.bytesToUnit);
    state.counters["frames_from_unit"] = static_cast<double>(traffic.framesFromUnit);
    state.counters["bytes_from_unit"] = static_cast<double>(traffic.bytesFromUnit);
}
BENCHMARK(SendImage)
    ->Arg(1024)
    ->Arg(256 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void IdlePollRoundTrip(benchmark::State& state) {
    sim::Board board(1, 1);
    HalvernUid uid;
    DezeduSocket socket(DEVICE, uid);
    sim::PollingDov dov(board.cable(1));
    std::uint8_t sequence = 0;
    for (auto _ : state) {
        sequence = static_cast<std::uint8_t>((sequence + 1) % 64);
        if (!dov.poll(sequence, 1000ms)) throw std::runtime_error("no answer");
    }
}
BENCHMARK(IdlePollRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
