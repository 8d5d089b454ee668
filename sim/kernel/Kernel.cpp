#include "sim/kernel/Kernel.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace sim::kernel {
namespace {

constexpr std::size_t SERVICES = static_cast<std::size_t>(Service::RequestIrq) + 1;
// The log keeps its newest text only, so a long-running host unit stays small.
constexpr std::size_t LOG_LIMIT = 64 * 1024;
constexpr std::size_t BAD_USER_BYTES = 4096;

struct Injection {
    unsigned skip = 0;
    unsigned count = 0;
    unsigned calls = 0;
};

struct State {
    std::mutex lock;
    std::array<Injection, SERVICES> injections;
    std::string log;
    std::set<const void*> blocks;
    std::uint64_t micros = 0;
    bool signalPending = false;
    int taskState = TASK_RUNNING;
    std::map<unsigned, file_operations*> chrdevs;
};

// Never destroyed: modules may still be unloaded by other objects' destructors at exit.
State& state() {
    static State* s = new State;
    return *s;
}

// Never read or written: only its address range matters.
alignas(16) unsigned char badUserPage[BAD_USER_BYTES];

bool isBadUserRange(const void* addr, unsigned long n) {
    auto p = reinterpret_cast<std::uintptr_t>(addr);
    auto bad = reinterpret_cast<std::uintptr_t>(badUserPage);
    if (p == 0) return true;
    if (n == 0) return false;
    return p < bad + BAD_USER_BYTES && bad < p + n;
}

}  // namespace

void injectFailure(Service service, unsigned skip, unsigned count) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Injection& i = s.injections[static_cast<std::size_t>(service)];
    i.skip = skip;
    i.count = count;
}

unsigned calls(Service service) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.injections[static_cast<std::size_t>(service)].calls;
}

bool failNow(Service service) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Injection& i = s.injections[static_cast<std::size_t>(service)];
    ++i.calls;
    if (i.count == 0) return false;
    if (i.skip > 0) {
        --i.skip;
        return false;
    }
    --i.count;
    return true;
}

void reset() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.injections = {};
    s.log.clear();
}

std::string printkLog() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.log;
}

void clearPrintkLog() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.log.clear();
}

std::size_t liveBlocks() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.blocks.size();
}

void* badUserPointer() {
    return badUserPage;
}

std::uint64_t nowMicros() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.micros;
}

void advanceMicros(std::uint64_t micros) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.micros += micros;
}

void setSignalPending(bool pending) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.signalPending = pending;
}

const file_operations* chrdev(unsigned major) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.chrdevs.find(major);
    return it == s.chrdevs.end() ? nullptr : it->second;
}

}  // namespace sim::kernel

using sim::kernel::failNow;
using sim::kernel::Service;
using sim::kernel::state;

namespace {

void* allocate(Service service, size_t size) {
    if (failNow(service)) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.blocks.insert(block);
    return block;
}

void release(const char* what, const void* block) {
    if (block == nullptr) return;
    auto& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.blocks.erase(block) == 0) {
            s.log += std::string(what) + ": block not allocated\n";
            return;
        }
    }
    std::free(const_cast<void*>(block));
}

}  // namespace

extern "C" {

void ks_mod_inc_use_count(struct module* mod) {
    std::lock_guard<std::mutex> guard(state().lock);
    ++mod->uc;
}

void ks_mod_dec_use_count(struct module* mod) {
    std::lock_guard<std::mutex> guard(state().lock);
    --mod->uc;
}

int ks_mod_in_use(const struct module* mod) {
    std::lock_guard<std::mutex> guard(state().lock);
    return mod->uc != 0;
}

int register_chrdev(unsigned int major, const char* name, struct file_operations* fops) {
    if (name == nullptr || fops == nullptr) return -EINVAL;
    if (failNow(Service::RegisterChrdev)) return -EBUSY;
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.chrdevs.emplace(major, fops).second) return -EBUSY;
    return 0;
}

int unregister_chrdev(unsigned int major, const char*) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.chrdevs.erase(major) == 1 ? 0 : -EINVAL;
}

int printk(const char* fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (n < 0) return n;
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.log += line;
    if (s.log.size() > sim::kernel::LOG_LIMIT) {
        s.log.erase(0, s.log.size() - sim::kernel::LOG_LIMIT);
    }
    return n;
}

void* kmalloc(size_t size, int) {
    return allocate(Service::Kmalloc, size);
}

void kfree(const void* block) {
    release("kfree", block);
}

void* vmalloc(unsigned long size) {
    return allocate(Service::Vmalloc, size);
}

void vfree(const void* block) {
    release("vfree", block);
}

int verify_area(int, const void* addr, unsigned long size) {
    if (failNow(Service::VerifyArea) || sim::kernel::isBadUserRange(addr, size)) return -EFAULT;
    return 0;
}

unsigned long copy_to_user(void* to, const void* from, unsigned long n) {
    if (failNow(Service::CopyToUser) || sim::kernel::isBadUserRange(to, n)) return n;
    std::memcpy(to, from, n);
    return 0;
}

unsigned long copy_from_user(void* to, const void* from, unsigned long n) {
    if (failNow(Service::CopyFromUser) || sim::kernel::isBadUserRange(from, n)) return n;
    std::memcpy(to, from, n);
    return 0;
}

unsigned long ks_jiffies(void) {
    return static_cast<unsigned long>(sim::kernel::nowMicros() / (1000000 / HZ));
}

void udelay(unsigned long usecs) {
    sim::kernel::advanceMicros(usecs);
}

void set_current_state(int taskState) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().taskState = taskState;
}

long schedule_timeout(long ticks) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    bool interrupted = s.taskState == TASK_INTERRUPTIBLE && s.signalPending;
    s.taskState = TASK_RUNNING;
    if (ticks <= 0) return 0;
    // Woken by the signal after one tick, as a real sleeper would be soon after it sleeps.
    long slept = interrupted ? 1 : ticks;
    s.micros += static_cast<std::uint64_t>(slept) * (1000000 / HZ);
    return ticks - slept;
}

void mdelay(unsigned long msecs) {
    sim::kernel::advanceMicros(std::uint64_t{msecs} * 1000);
}

}  // extern "C"
