// The flash work and the time of the store's operations through the flash
// driver over a chip model that the benchmark owns (so that its counters can
// be read): erases and bytes programmed per create, update and remove, and the
// time and driver opens to load an empty, a half-full and a full store.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "store/DatabaseLayout.h"
#include "store/PersistDB.h"
#include "store/test/RecordBuilders.h"
#include "sim/kernel/IntelFlash.h"
#include "sim/kernel/IoMemory.h"
#include "sim/kernel/Module.h"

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
        bytesWritten = 0;
        flash_->resetCounters();
    }
    IntelFlash& chip() { return *flash_; }

    unsigned opens = 0;
    std::size_t bytesWritten = 0;

private:
    class Session : public FlashSession {
    public:
        Session(ChipFlash& owner, std::unique_ptr<sim::kernel::CharDeviceFile> file)
            : owner_(owner), file_(std::move(file)) {}
        Step read(std::uint32_t address, std::uint8_t* out, std::size_t n) override {
            if (file_->llseek(address, 0) < 0) return Step::Seek;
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

void BM_Load(benchmark::State& state) {
    BenchStore store(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    if (!store.flash.loaded()) {
        state.SkipWithError("the flash modules did not load");
        return;
    }
    for (auto _ : state) {
        store.flash.resetCounts();
        store.db.load();
    }
    state.counters["users"] = static_cast<double>(store.db.users().size());
    state.counters["rights"] = static_cast<double>(store.db.permissions().size());
    report(state, store.flash);
}
BENCHMARK(BM_Load)
    ->Args({0, 0})
    ->Args({182, 43007})
    ->Args({364, 86015})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
