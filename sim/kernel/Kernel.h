#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel_services.h"

// The simulated kernel under the board's modules: what tests and the host's
// device nodes see of it. One per process; every call is thread-safe.
namespace sim::kernel {

// The services whose failure a test can inject.
enum class Service {
    Kmalloc,
    RegisterChrdev,
    VerifyArea,
    CopyToUser,
    CopyFromUser,
    I2cSetParameters,
    I2cWrite,
    I2cReadByte,
    I2cRead,
    Vmalloc,
    Ioremap,
    RequestIrq,
};

// After `skip` more calls of the service succeed, the next `count` fail.
void injectFailure(Service service, unsigned skip = 0, unsigned count = 1);
// How many times the service was called since the last reset.
unsigned calls(Service service);
// True when this call of the service is to fail; counts the call.
bool failNow(Service service);

// Forgets injected failures, call counts and the log; time and memory stay.
void reset();

// Every printk since the last clear, as formatted.
std::string printkLog();
void clearPrintkLog();

// Blocks from kmalloc not yet freed.
std::size_t liveBlocks();

// A user address that faults on every copy, as an unmapped page would.
void* badUserPointer();

// Virtual time: advanced only by the modules' delays and by tests.
std::uint64_t nowMicros();
void advanceMicros(std::uint64_t micros);

// While set, every interruptible sleep ends at once, as with a signal pending.
void setSignalPending(bool pending);

// The operations registered for a major number, or null.
const file_operations* chrdev(unsigned major);

}  // namespace sim::kernel
