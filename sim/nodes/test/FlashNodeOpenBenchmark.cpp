// Opens and closes /dev/fl over and over, as the stores that open the node
// once per record do, and reports the time one open and close takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/nodes/FlashNode.h"

namespace {

void BM_OpenAndCloseTheFlashNode(benchmark::State& state) {
    sim::TempBoardRoot root;
    sim::kernel::registerFlashNode();
    for (auto _ : state) {
        platform::UniqueFd fd(platform::open(sim::kernel::FLASH_NODE, O_RDWR));
        if (!fd.valid()) {
            state.SkipWithError("/dev/fl does not open");
            break;
        }
    }
}
BENCHMARK(BM_OpenAndCloseTheFlashNode)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
