#pragma once

// The kernel's big lock, held across a driver's open and release. As on the
// board's kernel, a holder that sleeps gives it up until it wakes, so other
// opens run meanwhile: only the steps of an open with no sleep between them
// are one step under it.
namespace sim::kernel {

// Holds the big lock for its lifetime.
class BigKernelLock {
public:
    BigKernelLock();
    ~BigKernelLock();
    BigKernelLock(const BigKernelLock&) = delete;
    BigKernelLock& operator=(const BigKernelLock&) = delete;
};

// A sleep of this thread: when it holds the big lock, the lock is given up
// for the lifetime of this object and taken again at its end. Take no other
// lock of the kernel layer before it ends, so the big lock stays first.
class Sleep {
public:
    Sleep();
    ~Sleep();
    Sleep(const Sleep&) = delete;
    Sleep& operator=(const Sleep&) = delete;

private:
    bool gaveUp_;
};

// True when this thread holds the big lock.
bool holdsBigKernelLock();

}  // namespace sim::kernel
