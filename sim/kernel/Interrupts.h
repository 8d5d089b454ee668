#pragma once

#include <cstdint>
#include <memory>

#include "sim/kernel/IoMemory.h"

// The board's interrupt side as the modules see it: the MPC8xx interrupt
// layer's handlers, the processor's interrupt state, the immediate task queue
// with its bottom half, and the SIU edge/level register.
namespace sim::kernel {

// Calls the handler requested for the interrupt, as the hardware would;
// false when none is requested.
bool raiseInterrupt(unsigned irq);
// Whether an interrupt is requested, and under which name.
bool interruptRequested(unsigned irq, const char** name = nullptr);
// True unless a critical section has disabled interrupts.
bool interruptsEnabled();
// Runs the immediate bottom half when it is marked: every queued entry in
// order, each unqueued before its routine runs. The number of routines run.
unsigned runBottomHalves();

// The 16 edge bits of the SIU interrupt edge/level register.
class SiuEdgeLevelRegister : public IoDevice {
public:
    static constexpr unsigned long ADDRESS = 0xFFF00018;

    std::uint32_t read(std::uint32_t offset, unsigned bytes) override;
    void write(std::uint32_t offset, unsigned bytes, std::uint32_t value) override;
    std::uint16_t value() const { return value_; }
    void set(std::uint16_t value) { value_ = value; }

private:
    std::uint16_t value_ = 0;
};

}  // namespace sim::kernel
