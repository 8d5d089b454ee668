#include "sim/kernel/Interrupts.h"

#include <map>
#include <mutex>
#include <string>

#include "kernel_services.h"
#include "sim/kernel/Kernel.h"

namespace sim::kernel {
namespace {

constexpr unsigned long ENABLED = 1;

struct Requested {
    ks_irq_handler handler;
    void* devId;
    std::string name;
};

struct InterruptState {
    std::mutex lock;  // guards the fields below; never held while a handler or routine runs
    std::map<unsigned, Requested> handlers;
    unsigned long flags = ENABLED;
    unsigned long markedBottomHalves = 0;
};

// Never destroyed: modules may free interrupts from other destructors at exit.
InterruptState& interrupts() {
    static InterruptState* s = new InterruptState;
    return *s;
}

}  // namespace

bool raiseInterrupt(unsigned irq) {
    Requested r;
    {
        InterruptState& s = interrupts();
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.handlers.find(irq);
        if (it == s.handlers.end()) return false;
        r = it->second;
    }
    r.handler(static_cast<int>(irq), r.devId, nullptr);
    return true;
}

bool interruptRequested(unsigned irq, const char** name) {
    InterruptState& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.handlers.find(irq);
    if (it == s.handlers.end()) return false;
    if (name != nullptr) *name = it->second.name.c_str();
    return true;
}

bool interruptsEnabled() {
    InterruptState& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.flags == ENABLED;
}

unsigned runBottomHalves() {
    {
        InterruptState& s = interrupts();
        std::lock_guard<std::mutex> guard(s.lock);
        if ((s.markedBottomHalves & (1ul << IMMEDIATE_BH)) == 0) return 0;
        s.markedBottomHalves &= ~(1ul << IMMEDIATE_BH);
    }
    unsigned ran = 0;
    while (tq_immediate.next != &tq_immediate) {
        list_head* first = tq_immediate.next;
        first->prev->next = first->next;
        first->next->prev = first->prev;
        auto* entry = reinterpret_cast<tq_struct*>(reinterpret_cast<char*>(first) -
                                                   offsetof(tq_struct, list));
        void (*routine)(void*) = entry->routine;
        void* data = entry->data;
        clear_bit(0, &entry->sync);
        routine(data);
        ++ran;
    }
    return ran;
}

std::uint32_t SiuEdgeLevelRegister::read(std::uint32_t offset, unsigned bytes) {
    return bytes == 2 && offset == 0 ? value_ : 0xFFFFFFFFu >> (32 - 8 * bytes);
}

void SiuEdgeLevelRegister::write(std::uint32_t offset, unsigned bytes, std::uint32_t value) {
    if (bytes == 2 && offset == 0) value_ = static_cast<std::uint16_t>(value);
}

}  // namespace sim::kernel

using sim::kernel::interrupts;

extern "C" {

struct list_head tq_immediate = {&tq_immediate, &tq_immediate};

int request_8xxirq(unsigned int irq, ks_irq_handler handler, unsigned long, const char* name,
                   void* devId) {
    if (handler == nullptr) return -EINVAL;
    if (sim::kernel::failNow(sim::kernel::Service::RequestIrq)) return -EBUSY;
    auto& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    bool added =
        s.handlers.emplace(irq, sim::kernel::Requested{handler, devId, name ? name : ""}).second;
    return added ? 0 : -EBUSY;
}

void free_irq(unsigned int irq, void* devId) {
    auto& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.handlers.find(irq);
    if (it != s.handlers.end() && it->second.devId == devId) s.handlers.erase(it);
}

unsigned long ks_save_flags(void) {
    auto& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.flags;
}

void ks_cli(void) {
    auto& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    s.flags = 0;
}

void ks_restore_flags(unsigned long flags) {
    auto& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    s.flags = flags;
}

int test_and_set_bit(int nr, volatile unsigned long* addr) {
    auto& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    unsigned long mask = 1ul << nr;
    bool was = (*addr & mask) != 0;
    *addr |= mask;
    return was ? 1 : 0;
}

void clear_bit(int nr, volatile unsigned long* addr) {
    auto& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    *addr &= ~(1ul << nr);
}

void list_add_tail(struct list_head* entry, struct list_head* head) {
    entry->next = head;
    entry->prev = head->prev;
    head->prev->next = entry;
    head->prev = entry;
}

void mark_bh(int nr) {
    auto& s = interrupts();
    std::lock_guard<std::mutex> guard(s.lock);
    s.markedBottomHalves |= 1ul << nr;
}

}  // extern "C"
