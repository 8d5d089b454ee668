// libFuzzer entry for the CIP upgrade's block requests. An application and
// an FPGA image are unpacked once; each input runs one upgrade on a fake
// clock, and after every message the unit sends to the CIP the next piece of
// the input arrives as received TransferSend frames: each piece names how
// many frames follow, and each frame its port (the CIP's or another) and its
// length (0 to 16 bytes, so some are longer than a request) before its bytes.
// Properties checked:
// - the upgrade always ends, with one reply;
// - every block is labelled with a number that a request taken from the
//   CIP's port asked for, or 0x00FF;
// - a numbered block carries the bytes of its number, counted from the first
//   number asked for after its file's start: those at (number - first) * 128,
//   as many as the file has there (at most 128); a block labelled 0x00FF
//   carries the bytes after the last numbered block (the file's first bytes
//   before any). A request for block 0x00FF is asked as 0x00FE, so that the
//   label tells the answer to a short request apart.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dezedu/OutboundQueue.h"
#include "platform/Clock.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/TarBuilder.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "upgrade/CipUpdate.h"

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
        noteStart(message);
        checkBlock(message);
        const int frames = input_.ConsumeIntegralInRange<int>(0, 3);
        for (int i = 0; i < frames && input_.remaining_bytes() > 0; ++i) {
            const bool fromCip = input_.ConsumeBool();
            const std::size_t size = input_.ConsumeIntegralInRange<std::size_t>(0, 16);
            Bytes frame = input_.ConsumeBytes<std::uint8_t>(size);
            if (frame.size() == 11 && frame[9] == 0 && frame[10] == 0xFF) frame[10] = 0xFE;
            const int port = fromCip ? CIP_PORT : CIP_PORT + 1;
            const int taken =
                update_.queueBytes(port, static_cast<int>(frame.size()), frame.data());
            check(taken == 0 || (fromCip && frame.size() <= 11 && !frame.empty()));
            if (taken != 0 && frame.size() == 11) requested_.insert(frame[9] << 8 | frame[10]);
        }
    }

    int replies() {
        std::lock_guard<std::mutex> guard(lock_);
        return replies_;
    }

private:
    // The numbers of a file's blocks so far; -1 before the first.
    struct Numbering {
        int first = -1;
        int last = -1;
    };

    // A start message (sub-type 0x11 or 0x1A) begins its file afresh.
    void noteStart(const Bytes& message) {
        if (message.size() != 9 || message[3] != 0x06 || message[7] != 1) return;
        if (message[8] == 0x11) numbering_[0x12] = Numbering{};
        if (message[8] == 0x1A) numbering_[0x1B] = Numbering{};
    }

    void checkBlock(const Bytes& message) {
        if (message.size() < 11 || message[3] != 0x06 || message[7] != 0x83) return;
        check(message[8] == 0x12 || message[8] == 0x1B);
        const std::string& file = message[8] == 0x1B ? FPGA : APP;
        Numbering& numbering = numbering_[message[8]];
        const int label = message[9] << 8 | message[10];
        int block = 0;
        if (label == 0x00FF) {
            block = numbering.first < 0 ? 0 : numbering.last - numbering.first + 1;
        } else {
            check(requested_.count(label) == 1);
            if (numbering.first < 0) numbering.first = numbering.last = label;
            check(label == numbering.last || label == numbering.last + 1);
            numbering.last = label;
            block = label - numbering.first;
        }
        const std::size_t at = static_cast<std::size_t>(block) * 128;
        const std::string bytes(message.begin() + 11, message.end());
        check(at < file.size() && file.compare(at, 128, bytes) == 0);
    }

    CipUpdate& update_;
    FuzzedDataProvider& input_;
    std::mutex lock_;
    std::set<int> requested_;
    std::map<int, Numbering> numbering_;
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
