// libFuzzer entry for the CIP upgrade's block requests. An application and
// an FPGA image are unpacked once; each input runs one upgrade on a fake
// clock, and after every message the unit sends to the CIP the next piece of
// the input arrives as received TransferSend frames: each piece names how
// many frames follow, and each frame its port (the CIP's or another) and its
// length (0 to 16 bytes, so some are longer than a request) before its bytes.
// Properties checked:
// - the upgrade always ends, with one reply;
// - every block sent carries bytes of the file of its sub-type, read from a
//   block boundary, as many as the file has there (at most 128);
// - every block is labelled with a number that a request taken from the
//   CIP's port asked for, or 0x00FF.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "upgrade/CipUpdate.h"
#include "dezedu/OutboundQueue.h"
#include "platform/Clock.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/TarBuilder.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int CIP_PORT = 129;

void check(bool property) {
    if (!property) std::abort();
}

std::string fileOf(std::size_t size, char seed) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(seed + i * 13 + i / 128);
    return content;
}

const std::string APP = fileOf(300, 'a');
const std::string FPGA = fileOf(200, 'f');

class AlwaysScan : public ScanControl {
public:
    int disableScanOnPort(int) override { return 1; }
    int enableScanOnPort(int) override { return 1; }
};

// The link and the CIP: checks each block the unit sends, and answers each
// message to the CIP with the next piece of the input.
class FuzzedCip : public OutboundQueue {
public:
    FuzzedCip(CipUpdate& update, FuzzedDataProvider& input) : update_(update), input_(input) {}

    void queueBytes(int port, int length, const std::uint8_t* bytes) override {
        std::lock_guard<std::mutex> guard(lock_);
        const Bytes message(bytes, bytes + length);
        if (port != CIP_PORT) {
            ++replies_;
            return;
        }
        checkBlock(message);
        const int frames = input_.ConsumeIntegralInRange<int>(0, 3);
        for (int i = 0; i < frames && input_.remaining_bytes() > 0; ++i) {
            const bool fromCip = input_.ConsumeBool();
            const std::size_t size = input_.ConsumeIntegralInRange<std::size_t>(0, 16);
            const Bytes frame = input_.ConsumeBytes<std::uint8_t>(size);
            const int port = fromCip ? CIP_PORT : CIP_PORT + 1;
            const int taken = update_.queueBytes(port, static_cast<int>(frame.size()), frame.data());
            check(taken == 0 || (fromCip && frame.size() <= 11 && !frame.empty()));
            if (taken != 0 && frame.size() == 11) requested_.insert(frame[9] << 8 | frame[10]);
        }
    }

    int replies() {
        std::lock_guard<std::mutex> guard(lock_);
        return replies_;
    }

private:
    void checkBlock(const Bytes& message) {
        if (message.size() < 11 || message[3] != 0x06 || message[7] != 0x83) return;
        const int label = message[9] << 8 | message[10];
        check(requested_.count(label) == 1 || label == 0x00FF);
        const std::string& file = message[8] == 0x1B ? FPGA : APP;
        check(message[8] == 0x12 || message[8] == 0x1B);
        const std::string bytes(message.begin() + 11, message.end());
        bool found = false;
        for (std::size_t at = 0; at < file.size() && !found; at += 128) {
            found = file.compare(at, 128, bytes) == 0;
        }
        check(found);
    }

    CipUpdate& update_;
    FuzzedDataProvider& input_;
    std::mutex lock_;
    std::set<int> requested_;
    int replies_ = 0;
};

struct Setting {
    Setting() {
        root.writeFile("/bin/tar", "#!/bin/sh\nexec tar \"$@\"\n", 0755);
        root.writeFile(CipUpdate::ARCHIVE, "");
        sim::TarBuilder().file("cipapp", APP).file("cipfpga", FPGA).writeTo(CipUpdate::ARCHIVE);
        check(update.untarAndVerifyUpdateFiles() == 1);
        update.setTargetPort(CIP_PORT);
        update.setReplyPort(1);
    }
    sim::TempBoardRoot root;
    AlwaysScan scan;
    CipUpdate update{scan};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setting setting;
    FuzzedDataProvider input(data, size);
    sim::FakeClock clock;
    const platform::ScopedClock useClock(clock);
    FuzzedCip cip(setting.update, input);
    OutboundQueue::install(&cip);
    check(setting.update.startUpdate() == 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (setting.update.isUpdating() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    check(!setting.update.isUpdating());
    OutboundQueue::install(nullptr);
    check(cip.replies() == 1);
    return 0;
}
