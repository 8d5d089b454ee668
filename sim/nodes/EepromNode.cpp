#include "sim/nodes/EepromNode.h"

#include <memory>
#include <mutex>

#include "platform/EepromLayout.h"
#include "sim/kernel/M24c16.h"
#include "sim/kernel/Module.h"
#include "sim/nodes/DriverNode.h"

KS_DECLARE_MODULE(eepromdrv)

static_assert(sim::kernel::M24c16::SIZE == platform::eeprom::SIZE,
              "the board's EEPROM is one M24C16");

namespace sim::kernel {
namespace {

// The process's EEPROM chip on the I2C bus and the driver over it.
class BoardEeprom : public BoardDriver {
public:
    static BoardEeprom& instance() {
        static BoardEeprom b;
        return b;
    }
    bool ready() override {
        std::lock_guard<std::mutex> guard(lock_);
        return module_.loaded() || module_.load() == 0;
    }
    ChipImage& chip() override { return *chip_; }

private:
    BoardEeprom() : chip_(std::make_shared<M24c16>()), module_(KS_MODULE_ENTRY(eepromdrv)) {
        attachChip(M24c16::FIRST_ADDRESS, M24c16::ADDRESSES, chip_);
    }

    std::mutex lock_;
    std::shared_ptr<M24c16> chip_;
    LoadedModule module_;
};

}  // namespace

void registerEepromNode() {
    // debugmenu may end without closing the node: every change is saved at once.
    platform::host::registerDevice(
        platform::eeprom::NODE, makeDriverNode(BoardEeprom::instance(), {EEPROM_IMAGE, 123, true}));
}

}  // namespace sim::kernel
