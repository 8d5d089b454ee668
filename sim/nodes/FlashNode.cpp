/*
 * Keeps one flash bank and its two driver modules for the process and serves them as a device
 * node. Opening the node calls ready(), which puts the bank on the bus, then loads cfidrv and
 * after it flashdrv. restart() takes them down in the reverse order, and the next use builds a
 * fresh bank. One mutex covers these steps, so set-up and restart cannot interleave.
 */
#include "sim/nodes/FlashNode.h"

#include <memory>
#include <mutex>

#include "sim/kernel/IntelFlash.h"
#include "sim/kernel/Module.h"
#include "sim/nodes/DriverNode.h"

KS_DECLARE_MODULE(cfidrv)
KS_DECLARE_MODULE(flashdrv)

namespace sim::kernel {
namespace {

// The process's flash bank on the memory bus and the two modules over it.
class BoardFlash : public BoardDriver {
public:
    static BoardFlash& instance() {
        static BoardFlash b;
        return b;
    }
    bool ready() override {
        std::lock_guard<std::mutex> guard(lock_);
        bankLocked();
        if (!cfi_.loaded() && cfi_.load() != 0) return false;
        return fl_.loaded() || fl_.load() == 0;
    }
    // The bank pointer is null until ready() or bank() has run, and again after restart().
    ChipImage& chip() override { return *flash_; }

    std::shared_ptr<IntelFlash> bank() {
        std::lock_guard<std::mutex> guard(lock_);
        return bankLocked();
    }

    bool restart() {
        std::lock_guard<std::mutex> guard(lock_);
        // This unload comes first because it can refuse, and then nothing has been changed yet.
        if (fl_.loaded() && fl_.unload() != 0) return false;
        if (cfi_.loaded()) cfi_.unload();
        if (flash_) {
            detachIoDevice(IntelFlash::BOARD_ADDRESS);
            flash_.reset();
        }
        return true;
    }

private:
    BoardFlash() : cfi_(KS_MODULE_ENTRY(cfidrv)), fl_(KS_MODULE_ENTRY(flashdrv)) {}

    // The 8 MB bank comes with the first use, not with every program that links it.
    const std::shared_ptr<IntelFlash>& bankLocked() {
        if (!flash_) {
            flash_ = std::make_shared<IntelFlash>();
            attachIoDevice(IntelFlash::BOARD_ADDRESS, flash_->size(), flash_);
        }
        return flash_;
    }

    std::mutex lock_;
    std::shared_ptr<IntelFlash> flash_;
    LoadedModule cfi_;
    LoadedModule fl_;
};

}  // namespace

void registerFlashNode() {
    platform::host::registerDevice(
        FLASH_NODE, makeDriverNode(BoardFlash::instance(), {FLASH_IMAGE, 125, false}));
}

std::shared_ptr<IntelFlash> boardFlash() {
    return BoardFlash::instance().bank();
}

bool restartBoardFlash() {
    return BoardFlash::instance().restart();
}

}  // namespace sim::kernel
