// Rewrites the application's 2 MB database region of the flash through the
// driver over the chip model, and reports the erases and programming steps
// the chips saw beside the fewest the data needs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/kernel/IntelFlash.h"
#include "sim/kernel/IoMemory.h"
#include "sim/kernel/Module.h"

KS_DECLARE_MODULE(cfidrv)
KS_DECLARE_MODULE(flashdrv)

namespace {

using sim::kernel::IntelFlash;
using Bytes = std::vector<std::uint8_t>;

// The region ends at 0x600000 + 0x200000 = 0x800000, so the flash image must hold at least 8 MB
// for the copy below to fit.
constexpr std::uint32_t REGION = 0x600000;
constexpr std::uint32_t REGION_SIZE = 0x200000;
// The region spans 0x200000 / 0x40000 = 8 sectors, each of 8192 blocks of 32 bytes.
constexpr std::uint32_t SECTOR = 256 * 1024;
constexpr std::uint32_t BLOCK = 32;  // bytes of one buffered write

// A linear congruential generator whose unsigned arithmetic wraps, so a given seed yields the same
// bytes on each run. The byte comes from bits 16 to 23 because the low bits of such a generator
// repeat after short periods.
Bytes pseudoRandom(std::size_t n, std::uint32_t seed) {
    Bytes b(n);
    for (auto& byte : b) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return b;
}

// The fewest erases and buffered writes that turn `before` into `after`.
void minimumWork(const Bytes& before, const Bytes& after, double* erases, double* blocks) {
    *erases = 0;
    *blocks = 0;
    // The inner loops index whole sectors without checking the size, so both buffers must be
    // equally long and a multiple of SECTOR.
    for (std::uint32_t s = 0; s < before.size(); s += SECTOR) {
        bool rises = false;
        for (std::uint32_t i = s; i < s + SECTOR && !rises; ++i) {
            // Programming can only clear bits; setting one takes an erase of the whole sector.
            // From 0xAB to 0x0B the OR stays 0xAB and no erase is needed, while from 0xF0 to 0x0F
            // it gives 0xFF and the sector must be erased.
            rises = (after[i] | before[i]) != before[i];
        }
        *erases += rises ? 1 : 0;
        for (std::uint32_t b = s; b < s + SECTOR; b += BLOCK) {
            bool needed = false;
            for (std::uint32_t i = b; i < b + BLOCK && !needed; ++i) {
                // After an erase the sector is all 0xFF, so each block holding anything else must
                // be programmed, even one that did not change. Without an erase only the differing
                // blocks count.
                needed = rises ? after[i] != 0xFF : after[i] != before[i];
            }
            *blocks += needed ? 1 : 0;
        }
    }
}

// range(0): 0 the same data, 1 data that only clears bits, 2 new data.
void BM_RewriteDatabaseRegion(benchmark::State& state) {
    auto flash = std::make_shared<IntelFlash>();
    sim::kernel::attachIoDevice(IntelFlash::BOARD_ADDRESS, flash->size(), flash);
    sim::kernel::LoadedModule cfi(KS_MODULE_ENTRY(cfidrv));
    sim::kernel::LoadedModule fl(KS_MODULE_ENTRY(flashdrv));
    if (cfi.load() != 0 || fl.load() != 0) {
        state.SkipWithError("the flash modules did not load");
        return;
    }
    const Bytes before = pseudoRandom(REGION_SIZE, 1);
    Bytes after = before;
    if (state.range(0) == 1) {
        // Masking with 0x0F can clear bits but not set them, so this case needs no erase at all.
        for (std::size_t i = 0; i < after.size(); i += 3) after[i] &= 0x0F;
    } else if (state.range(0) == 2) {
        after = pseudoRandom(REGION_SIZE, 2);
    }
    Bytes image(flash->size(), 0xFF);
    std::copy(before.begin(), before.end(), image.begin() + REGION);

    double erases = 0, programs = 0, wordPrograms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from the same contents and zeroed counters, outside the timed
        // part; otherwise the second pass would find the new data already in place.
        flash->setContents(image);
        flash->resetCounters();
        sim::kernel::CharDeviceFile file(125);
        file.llseek(REGION, 0);
        state.ResumeTiming();
        if (file.write(after.data(), after.size()) != static_cast<ssize_t>(after.size())) {
            state.SkipWithError("the write failed");
            break;
        }
        // These are overwritten on each pass, so the report shows the work of one rewrite, not a
        // sum over the iterations.
        erases = flash->totalErases();
        programs = flash->bufferedWrites();
        wordPrograms = flash->wordPrograms();
    }
    double minErases = 0, minPrograms = 0;
    minimumWork(before, after, &minErases, &minPrograms);
    state.counters["erases"] = erases;
    state.counters["erases_needed"] = minErases;
    state.counters["buffered_writes"] = programs;
    state.counters["buffered_writes_needed"] = minPrograms;
    state.counters["word_programs"] = wordPrograms;
    sim::kernel::detachIoDevice(IntelFlash::BOARD_ADDRESS);
}

BENCHMARK(BM_RewriteDatabaseRegion)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
