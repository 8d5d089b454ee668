#include "sim/kernel/BigKernelLock.h"

#include <mutex>

namespace sim::kernel {
namespace {

// Never destroyed: files may still be released by other objects' destructors at exit.
std::mutex& bigLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

thread_local bool holding = false;

}  // namespace

BigKernelLock::BigKernelLock() {
    bigLock().lock();
    holding = true;
}

BigKernelLock::~BigKernelLock() {
    holding = false;
    bigLock().unlock();
}

Sleep::Sleep() : gaveUp_(holding) {
    if (!gaveUp_) return;
    holding = false;
    bigLock().unlock();
}

Sleep::~Sleep() {
    if (!gaveUp_) return;
    bigLock().lock();
    holding = true;
}

bool holdsBigKernelLock() {
    return holding;
}

}  // namespace sim::kernel
