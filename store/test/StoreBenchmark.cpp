// The flash work and the time of the store's operations through the flash
// driver over a chip model that the benchmark owns (so that its counters can
// be read): erases and bytes programmed per create, update and remove, and
// the driver opens, reads and processor time to load an empty, a half-full
// and a full store, beside a reference that reads the same bytes in 64 KB
// blocks through one open and decodes nothing.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sim/kernel/IntelFlash.h"
#include "sim/kernel/IoMemory.h"
#include "sim/kernel/Module.h"
#include "store/DatabaseLayout.h"
#include "store/PersistDB.h"
#include "store/test/RecordBuilders.h"

KS_DECLARE_MODULE(cfidrv)
KS_DECLARE_MODULE(flashdrv)

namespace storetest {
namespace {

using sim::kernel::IntelFlash;

constexpr unsigned FLASH_MAJOR = 125;

// The flash driver over its own chip, opened once per session as the node is.
class ChipFlash : public FlashDatabase {
public:
    ChipFlash()
        : flash_(std::make_shared<IntelFlash>()),
          cfi_(KS_MODULE_ENTRY(cfidrv)),
          fl_(KS_MODULE_ENTRY(flashdrv)) {
        sim::kernel::attachIoDevice(IntelFlash::BOARD_ADDRESS, flash_->size(), flash_);
        loaded_ = cfi_.load() == 0 && fl_.load() == 0;
    }
    ~ChipFlash() override {
        fl_.unload();
        cfi_.unload();
        sim::kernel::detachIoDevice(IntelFlash::BOARD_ADDRESS);
    }
    bool loaded() const { return loaded_; }

    std::unique_ptr<FlashSession> open() override {
        ++opens;
        auto file = std::make_unique<sim::kernel::CharDeviceFile>(FLASH_MAJOR);
        if (!file->isOpen()) return nullptr;
        return std::make_unique<Session>(*this, std::move(file));
    }
    void resetCounts() {
        opens = 0;
        seeks = 0;
        reads = 0;
        bytesWritten = 0;
        flash_->resetCounters();
    }
    IntelFlash& chip() { return *flash_; }

    unsigned opens = 0;
    unsigned seeks = 0;
    unsigned reads = 0;
    std::size_t bytesWritten = 0;

private:
    class Session : public FlashSession {
    public:
        Session(ChipFlash& owner, std::unique_ptr<sim::kernel::CharDeviceFile> file)
            : owner_(owner), file_(std::move(file)) {}
        Step read(std::uint32_t address, std::uint8_t* out, std::size_t n) override {
            ++owner_.seeks;
            if (file_->llseek(address, 0) < 0) return Step::Seek;
            ++owner_.reads;
            return file_->read(out, n) == static_cast<ssize_t>(n) ? Step::Done : Step::Transfer;
        }
        Step write(std::uint32_t address, const std::uint8_t* bytes, std::size_t n) override {
            if (file_->llseek(address, 0) < 0) return Step::Seek;
            if (file_->write(bytes, n) != static_cast<ssize_t>(n)) return Step::Transfer;
            owner_.bytesWritten += n;
            return Step::Done;
        }

    private:
        ChipFlash& owner_;
        std::unique_ptr<sim::kernel::CharDeviceFile> file_;
    };

    std::shared_ptr<IntelFlash> flash_;
    sim::kernel::LoadedModule cfi_;
    sim::kernel::LoadedModule fl_;
    bool loaded_ = false;
};

// A store with `users` accounts (the first `deleted` of them deleted) and
// `rights` rights written straight to the region. Rights past the 65534 ids
// that flash can hold are written deleted, before the live ones.
class BenchStore {
public:
    BenchStore(unsigned users, unsigned rights, unsigned deleted = 0) {
        const unsigned ids = flashdb::LAST_ID - flashdb::FIRST_ID + 1;
        const unsigned deletedRights = rights > ids ? rights - ids : 0;
        std::vector<std::uint8_t> image(flash.chip().size(), 0xFF);
        for (unsigned k = 0; k < users; ++k) {
            auto b = user(k + 1, ("user" + std::to_string(k + 1)).c_str()).toBytes();
            if (k < deleted) b[flashdb::USER_AREA.deletedOffset] = flashdb::DELETED;
            std::copy(b.begin(), b.end(), image.begin() + userSlot(k));
        }
        for (unsigned k = 0; k < rights; ++k) {
            const unsigned id = k < deletedRights ? 1 : k - deletedRights + 1;
            auto b = right(id, k % (users ? users : 1) + 1, k, 1 + k % 4).toBytes();
            if (k < deletedRights) b[flashdb::PERMISSIONS_AREA.deletedOffset] = flashdb::DELETED;
            std::copy(b.begin(), b.end(), image.begin() + permissionsSlot(k));
        }
        flash.chip().setContents(image);
    }

    ChipFlash flash;
    PersistDB db{flash};
};

void report(benchmark::State& state, ChipFlash& flash) {
    state.counters["erases"] = flash.chip().totalErases();
    state.counters["bytes_written"] = static_cast<double>(flash.bytesWritten);
    state.counters["buffered_writes"] = flash.chip().bufferedWrites();
    state.counters["word_programs"] = flash.chip().wordPrograms();
    state.counters["opens"] = flash.opens;
}

double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The bytes a load must look at in an area holding `records`: its slots up to
// and including the first blank one.
std::size_t bytesToScan(const flashdb::Area& area, unsigned records) {
    return std::min(records + 1, area.slots()) * std::size_t{area.slotSize};
}

// The reference: those bytes of both areas read in 64 KB blocks through one
// open, nothing decoded. Returns the reads made.
unsigned readInBlocks(ChipFlash& flash, std::size_t userBytes, std::size_t rightsBytes) {
    constexpr std::size_t BLOCK = 0x10000;
    std::vector<std::uint8_t> buffer(BLOCK);
    auto session = flash.open();
    if (!session) return 0;
    unsigned reads = 0;
    for (const auto& [start, bytes] : {std::pair{flashdb::USER_AREA.start, userBytes},
                                       std::pair{flashdb::PERMISSIONS_AREA.start, rightsBytes}}) {
        for (std::size_t done = 0; done < bytes; done += BLOCK) {
            const std::size_t n = std::min(BLOCK, bytes - done);
            if (session->read(static_cast<std::uint32_t>(start + done), buffer.data(), n) !=
                FlashSession::Step::Done)
                return 0;
            ++reads;
        }
    }
    return reads;
}

// The processor time of this thread per load (cpu_ms, in the benchmark's own
// CPU column too) and the driver reads and seeks of one load, beside the same for the
// reference (ref_cpu_ms, ref_reads) measured in the same run.
void BM_Load(benchmark::State& state) {
    const auto users = static_cast<unsigned>(state.range(0));
    const auto rights = static_cast<unsigned>(state.range(1));
    BenchStore store(users, rights);
    if (!store.flash.loaded()) {
        state.SkipWithError("the flash modules did not load");
        return;
    }
    double loadMs = 0;
    for (auto _ : state) {
        store.flash.resetCounts();
        const double before = threadMilliseconds();
        store.db.load();
        loadMs += threadMilliseconds() - before;
    }
    state.counters["users"] = static_cast<double>(store.db.users().size());
    state.counters["rights"] = static_cast<double>(store.db.permissions().size());
    report(state, store.flash);
    state.counters["reads"] = store.flash.reads;
    state.counters["seeks"] = store.flash.seeks;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = loadMs / iterations;

    const std::size_t userBytes = bytesToScan(flashdb::USER_AREA, users);
    const std::size_t rightsBytes = bytesToScan(flashdb::PERMISSIONS_AREA, rights);
    unsigned referenceReads = 0;
    const double before = threadMilliseconds();
    for (std::int64_t i = 0; i < state.iterations(); ++i) {
        referenceReads = readInBlocks(store.flash, userBytes, rightsBytes);
    }
    const double referenceMs = (threadMilliseconds() - before) / iterations;
    if (referenceReads == 0) state.SkipWithError("the reference could not read the flash");
    state.counters["ref_reads"] = referenceReads;
    state.counters["ref_cpu_ms"] = referenceMs;
    state.counters["cpu_per_ref"] = referenceMs > 0 ? loadMs / iterations / referenceMs : 0;
}
BENCHMARK(BM_Load)
    ->Args({0, 0})
    ->Args({182, 43007})
    ->Args({364, 86015})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A user's rights listed (as for each user-data request) in a small and in a
// full store: processor time per listing.
void BM_UserRights(benchmark::State& state) {
    BenchStore store(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    if (!store.flash.loaded()) {
        state.SkipWithError("the flash modules did not load");
        return;
    }
    store.db.load();
    std::size_t listed = 0;
    for (auto _ : state) {
        std::vector<UID> servers;
        std::vector<int> rights;
        store.db.getUserRights(text("user5"), servers, rights);
        listed = servers.size();
    }
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_UserRights)->Args({10, 100})->Args({364, 86015})->Unit(benchmark::kMicrosecond);

// range(0): 0 create into a blank slot, 1 create into a deleted slot, 2 update
// (a blank slot at the end), 3 update in a full area (its own slot), 4 remove
// (a user with one right), 5 a right created, 6 a right revoked, 7 clear.
void BM_Operation(benchmark::State& state) {
    const int op = static_cast<int>(state.range(0));
    const bool full = op == 1 || op == 3;
    BenchStore store(full ? flashdb::USER_AREA.slots() : 10, 10, op == 1 ? 1 : 0);
    if (!store.flash.loaded()) {
        state.SkipWithError("the flash modules did not load");
        return;
    }
    store.db.load();
    const UID sender(0, 0, 0, 1, 0, 0, UID::MSA, 0);
    int result = 0;
    for (auto _ : state) {
        store.flash.resetCounts();
        switch (op) {
            case 0:
            case 1:
                result = store.db.createUser(text("created"), text("pw"), 1);
                break;
            case 2:
            case 3:
                result = store.db.updateUser(text("user5"), text("user5"), text("new"), 15);
                break;
            case 4:
                result = store.db.removeUser(text("user5"));
                break;
            case 5:
                result = store.db.setUserRights(sender, text("user5"), {{server(900), 2}}, 1);
                break;
            case 6:
                result = store.db.setUserRights(sender, text("user5"), {{server(4), 0}}, 1);
                break;
            default:
                result = store.db.clearUserList();
                break;
        }
    }
    if (result != 1) state.SkipWithError("the operation failed");
    report(state, store.flash);
}
BENCHMARK(BM_Operation)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace storetest

BENCHMARK_MAIN();
