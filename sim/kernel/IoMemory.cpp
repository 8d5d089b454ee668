#include "sim/kernel/IoMemory.h"

#include <sys/mman.h>

#include <cstring>
#include <map>
#include <mutex>

#include "sim/kernel/Kernel.h"

namespace sim::kernel {
namespace {

struct Attached {
    unsigned long size;
    std::shared_ptr<IoDevice> device;
};

struct Mapping {
    std::size_t size;
    unsigned long physical;
};

struct IoSpace {
    std::mutex lock;
    std::map<unsigned long, Attached> devices;   // by physical start
    std::map<std::uintptr_t, Mapping> mappings;  // by mapped start
};

// Never destroyed: modules may unmap from other objects' destructors at exit.
IoSpace& space() {
    static IoSpace* s = new IoSpace;
    return *s;
}

// The device and the offset in it for a mapped address; null for open bus.
std::shared_ptr<IoDevice> resolve(const volatile void* addr, std::size_t bytes,
                                  std::uint32_t* offset) {
    auto a = reinterpret_cast<std::uintptr_t>(addr);
    IoSpace& s = space();
    std::lock_guard<std::mutex> guard(s.lock);
    auto m = s.mappings.upper_bound(a);
    if (m == s.mappings.begin()) return nullptr;
    --m;
    if (a + bytes > m->first + m->second.size) return nullptr;
    unsigned long physical = m->second.physical + (a - m->first);
    auto d = s.devices.upper_bound(physical);
    if (d == s.devices.begin()) return nullptr;
    --d;
    if (physical + bytes > d->first + d->second.size) return nullptr;
    *offset = static_cast<std::uint32_t>(physical - d->first);
    return d->second.device;
}

std::uint32_t readBus(const volatile void* addr, unsigned bytes) {
    std::uint32_t offset = 0;
    auto device = resolve(addr, bytes, &offset);
    if (!device) return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    return device->read(offset, bytes);
}

void writeBus(volatile void* addr, unsigned bytes, std::uint32_t value) {
    std::uint32_t offset = 0;
    if (auto device = resolve(addr, bytes, &offset)) device->write(offset, bytes, value);
}

}  // namespace

void attachIoDevice(unsigned long physical, unsigned long size, std::shared_ptr<IoDevice> device) {
    IoSpace& s = space();
    std::lock_guard<std::mutex> guard(s.lock);
    s.devices[physical] = {size, std::move(device)};
}

void detachIoDevice(unsigned long physical) {
    IoSpace& s = space();
    std::lock_guard<std::mutex> guard(s.lock);
    s.devices.erase(physical);
}

std::size_t liveMappings() {
    IoSpace& s = space();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.mappings.size();
}

}  // namespace sim::kernel

using sim::kernel::readBus;
using sim::kernel::space;
using sim::kernel::writeBus;

extern "C" {

void* ioremap(unsigned long physical, unsigned long size) {
    if (size == 0 || sim::kernel::failNow(sim::kernel::Service::Ioremap)) return nullptr;
    // Inaccessible pages: a module that dereferences a mapping instead of
    // using the accessors faults at once.
    void* area =
        ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    auto& s = space();
    std::lock_guard<std::mutex> guard(s.lock);
    s.mappings[reinterpret_cast<std::uintptr_t>(area)] = {size, physical};
    return area;
}

void iounmap(void* addr) {
    auto& s = space();
    std::size_t size = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto m = s.mappings.find(reinterpret_cast<std::uintptr_t>(addr));
        if (m == s.mappings.end()) return;
        size = m->second.size;
        s.mappings.erase(m);
    }
    ::munmap(addr, size);
}

uint32_t in_be32(const volatile void* addr) {
    return readBus(addr, 4);
}

uint16_t in_be16(const volatile void* addr) {
    return static_cast<uint16_t>(readBus(addr, 2));
}

uint8_t in_8(const volatile void* addr) {
    return static_cast<uint8_t>(readBus(addr, 1));
}

void out_be32(volatile void* addr, uint32_t value) {
    writeBus(addr, 4, value);
}

void out_be16(volatile void* addr, uint16_t value) {
    writeBus(addr, 2, value);
}

void out_8(volatile void* addr, uint8_t value) {
    writeBus(addr, 1, value);
}

void memcpy_fromio(void* to, const volatile void* from, size_t n) {
    if (n == 0) return;
    auto* out = static_cast<uint8_t*>(to);
    std::uint32_t offset = 0;
    if (auto device = sim::kernel::resolve(from, n, &offset)) {
        device->readBlock(offset, out, n);
        return;
    }
    auto* in = static_cast<const volatile uint8_t*>(from);
    for (size_t i = 0; i < n; ++i) out[i] = in_8(in + i);
}

}  // extern "C"
