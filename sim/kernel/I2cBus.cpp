#include "sim/kernel/I2cBus.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sim/kernel/BigKernelLock.h"
#include "sim/kernel/Kernel.h"

namespace sim::kernel {
namespace {

constexpr unsigned ADDRESSES = 128;

struct Bus {
    std::mutex lock;  // guards the fields below; never held across a transfer
    std::array<std::shared_ptr<I2cChip>, ADDRESSES> chips;
    BusParameters parameters;
    // The bus driver's lock, which a module holds across several calls, and
    // whether its holder has set the parameters since it took it.
    std::condition_variable changed;  // the lock released, or another waiter
    bool held = false;
    std::thread::id holder;
    bool parametersSet = false;
    unsigned waiters = 0;
};

// Never destroyed: modules may still use the bus from other destructors at exit.
Bus& bus() {
    static Bus* b = new Bus;
    return *b;
}

std::shared_ptr<I2cChip> chipAt(std::uint8_t address) {
    Bus& b = bus();
    std::lock_guard<std::mutex> guard(b.lock);
    return address < ADDRESSES ? b.chips[address] : nullptr;
}

// True when the calling thread may transfer now; else logs why not.
bool mayTransfer(const char* call) {
    Bus& b = bus();
    const char* refusal = nullptr;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (!b.held || b.holder != std::this_thread::get_id()) {
            refusal = "the caller does not hold the bus lock";
        } else if (!b.parametersSet) {
            refusal = "the bus parameters are not set";
        }
    }
    if (refusal == nullptr) return true;
    printk("<3>i2c: %s refused: %s\n", call, refusal);
    return false;
}

std::optional<std::uint8_t> wordAddress(const i2c_addr* addr) {
    if (addr->useSubAddress == 0) return std::nullopt;
    return static_cast<std::uint8_t>(addr->subAddress & 0xFF);
}

}  // namespace

void attachChip(std::uint8_t first, unsigned count, std::shared_ptr<I2cChip> chip) {
    Bus& b = bus();
    std::lock_guard<std::mutex> guard(b.lock);
    for (unsigned a = first; a < first + count && a < ADDRESSES; ++a) b.chips[a] = chip;
}

void detachChip(std::uint8_t first, unsigned count) {
    attachChip(first, count, nullptr);
}

BusParameters busParameters() {
    Bus& b = bus();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.parameters;
}

bool busLocked() {
    Bus& b = bus();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.held;
}

bool awaitBusWaiters(unsigned count, std::chrono::milliseconds limit) {
    Bus& b = bus();
    std::unique_lock<std::mutex> guard(b.lock);
    return b.changed.wait_for(guard, limit, [&b, count] { return b.waiters >= count; });
}

}  // namespace sim::kernel

using sim::kernel::bus;
using sim::kernel::chipAt;
using sim::kernel::failNow;
using sim::kernel::mayTransfer;
using sim::kernel::Service;

extern "C" {

void i2c_lock(void) {
    auto& b = bus();
    std::unique_lock<std::mutex> guard(b.lock);
    while (b.held) {
        guard.unlock();
        {
            // A sleep until the holder lets go: the big lock is given up
            // meanwhile and taken again before the bus is tried once more.
            sim::kernel::Sleep asleep;
            std::unique_lock<std::mutex> waiting(b.lock);
            ++b.waiters;
            b.changed.notify_all();
            b.changed.wait(waiting, [&b] { return !b.held; });
            --b.waiters;
        }
        guard.lock();
    }
    b.held = true;
    b.holder = std::this_thread::get_id();
    b.parametersSet = false;
}

void i2c_unlock(void) {
    auto& b = bus();
    {
        std::lock_guard<std::mutex> guard(b.lock);
        b.held = false;
        b.holder = std::thread::id();
        b.parametersSet = false;
    }
    b.changed.notify_all();
}

int i2c_setParameters(const struct i2c_params* params) {
    if (params == nullptr || failNow(Service::I2cSetParameters)) return 0;
    auto& b = bus();
    std::lock_guard<std::mutex> guard(b.lock);
    b.parameters = {params->clockKHz, params->retries, params->master};
    if (b.held && b.holder == std::this_thread::get_id()) b.parametersSet = true;
    return 1;
}

int i2c_write(const uint8_t* data, int length, const struct i2c_addr* addr) {
    if (addr == nullptr || length < 0 || (length > 0 && data == nullptr)) return 0;
    if (!mayTransfer("i2c_write") || failNow(Service::I2cWrite)) return 0;
    auto chip = chipAt(addr->chipAddress);
    if (!chip) return 0;
    return chip->write(addr->chipAddress, sim::kernel::wordAddress(addr), data,
                       static_cast<std::size_t>(length))
               ? 1
               : 0;
}

int i2c_readByte(const struct i2c_addr* addr) {
    if (addr == nullptr) return -EINVAL;
    if (!mayTransfer("i2c_readByte") || failNow(Service::I2cReadByte)) return -EIO;
    auto chip = chipAt(addr->chipAddress);
    if (!chip) return -EIO;
    return chip->readByte(addr->chipAddress);
}

int i2c_read(uint8_t* data, int length, const struct i2c_addr* addr) {
    if (addr == nullptr || length < 0 || (length > 0 && data == nullptr)) return 0;
    if (!mayTransfer("i2c_read") || failNow(Service::I2cRead)) return 0;
    auto chip = chipAt(addr->chipAddress);
    if (!chip) return 0;
    // With a word address the chip is pointed there first (a random read).
    if (addr->useSubAddress != 0 &&
        !chip->write(addr->chipAddress, sim::kernel::wordAddress(addr), nullptr, 0)) {
        return 0;
    }
    return chip->read(addr->chipAddress, data, static_cast<std::size_t>(length)) ? 1 : 0;
}

}  // extern "C"
