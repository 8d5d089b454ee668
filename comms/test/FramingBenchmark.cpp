#include <benchmark/benchmark.h>
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "comms/ALIInportTxRx.h"
#include "framing/BdtpFrame.h"
#include "comms/test/TestTransport.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"

namespace {

// A packet of plain bytes with its length byte, as large as a frame takes.
std::vector<std::uint8_t> packet() {
    std::vector<std::uint8_t> body = {0x60, 0x60, 247};
    for (int i = 0; i < 247; ++i) body.push_back(static_cast<std::uint8_t>(i % 0x90));
    return body;
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<std::uint8_t> body = packet();
    std::uint8_t out[255];
    for (auto _ : state) {
        std::memcpy(out, body.data(), body.size());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Memcpy);

void BM_Wrap(benchmark::State& state) {
    const std::vector<std::uint8_t> body = packet();
    const std::uint8_t header = 0x05;
    std::uint8_t frame[255];
    for (auto _ : state) {
        benchmark::DoNotOptimize(bdtp::wrap({&header, 1}, {body.data(), body.size()}, frame));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Wrap);

void BM_Unwrap(benchmark::State& state) {
    const std::vector<std::uint8_t> body = packet();
    const std::uint8_t header = 0x05;
    std::uint8_t frame[255];
    const std::size_t length = bdtp::wrap({&header, 1}, {body.data(), body.size()}, frame);
    std::uint8_t out[255];
    for (auto _ : state) {
        benchmark::DoNotOptimize(bdtp::unwrap(frame, length, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Unwrap);

// The same through the transport's buffers, as the link roles call them.
void BM_TransportWrapUnwrap(benchmark::State& state) {
    const std::vector<std::uint8_t> body = packet();
    TestTransport t;
    // The frame to unwrap lies where a read leaves it, as once received.
    std::memcpy(t.packetBuffer(), body.data(), body.size());
    const unsigned frameLength = t.wrapPacket(BDTPTransport::DATA, static_cast<unsigned>(body.size()));
    std::memcpy(t.receivedBuffer(), t.frameBuffer(), frameLength);
    for (auto _ : state) {
        std::memcpy(t.packetBuffer(), body.data(), body.size());
        benchmark::DoNotOptimize(t.wrapPacket(BDTPTransport::DATA, static_cast<unsigned>(body.size())));
        benchmark::DoNotOptimize(t.verifyAndUnwrap(frameLength));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_TransportWrapUnwrap);

// One poll from a user station and the slave's Idle answer over the
// simulated node, real threads and descriptors.
void BM_SlavePollRoundTrip(benchmark::State& state) {
    sim::Board board(1, 0);
    ALIInportTxRx port(Port::dovSide(0));
    port.reset();
    port.startSlaveDaemon();
    sim::FakeDov dov(board.cable(1));
    std::uint8_t sequence = 1;
    for (auto _ : state) {
        BDTPTransport::incrementSequence(sequence);
        benchmark::DoNotOptimize(dov.poll(sequence, std::chrono::seconds(2)));
    }
    pthread_cancel(port.threadId());
    pthread_join(port.threadId(), nullptr);
}
BENCHMARK(BM_SlavePollRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
