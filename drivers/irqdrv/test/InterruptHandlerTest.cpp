/*
 * Runs the interrupt module against a simulated kernel and a model of its edge/level register. The
 * fixture presets the register, loads the module and empties the record of calls, and the tests
 * then add handlers, raise interrupts and compare the register, the log and the counts of live
 * blocks and mappings. Those counts show whether each path gives back what it took. A test of a
 * refused load stands outside the fixture, because the fixture needs the load to succeed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "irq_handlers.h"
#include "sim/kernel/Interrupts.h"
#include "sim/kernel/Kernel.h"
#include "sim/kernel/Module.h"

KS_DECLARE_MODULE(irqdrv)

namespace {

using sim::kernel::LoadedModule;
using sim::kernel::SiuEdgeLevelRegister;

const char INVALID_NUMBER[] = "<6>irq: irq_addInterruptHandler: invalid interrupt number!\n";

// Filled by record with the number and device id of each interrupt delivered; SetUp empties it
// between tests.
std::vector<std::pair<int, void*>> calls;
void record(int irq, void* devId, struct pt_regs*) {
    calls.emplace_back(irq, devId);
}

// Builds a descriptor that passes the module's checks when the number is valid; tests spoil single
// fields to reach the refusals.
InterruptHandlerDescriptor descriptor(uint32_t number, bool edge, void* userData = nullptr) {
    InterruptHandlerDescriptor d{};
    d.userData = userData;
    d.interruptNumber = number;
    d.handler = record;
    d.name = "test";
    d.edgeTriggered = edge ? 1 : 0;
    return d;
}

class InterruptHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 0x0200 is the edge bit of interrupt 6 (1 << (15 - 6)), so a test can see a level handler
        // clear it and a clean unload bring it back.
        siu->set(0x0200);
        sim::kernel::attachIoDevice(SiuEdgeLevelRegister::ADDRESS, 2, siu);
        ASSERT_EQ(0, module.load());
        calls.clear();
    }
    void TearDown() override {
        // The module keeps its handlers in statics, so a leftover one would carry over into the
        // next test.
        irq_removeInterruptHandlers();
        sim::kernel::detachIoDevice(SiuEdgeLevelRegister::ADDRESS);
    }

    std::shared_ptr<SiuEdgeLevelRegister> siu = std::make_shared<SiuEdgeLevelRegister>();
    LoadedModule module{KS_MODULE_ENTRY(irqdrv)};
};

TEST_F(InterruptHandlerTest, HandlersSetTheirTriggeringAndReceiveTheModulesCopy) {
    int mine = 0;
    InterruptHandlerDescriptor edge = descriptor(4, true, &mine);
    InterruptHandlerDescriptor level = descriptor(6, false);
    ASSERT_EQ(1, irq_addInterruptHandler(&edge));
    ASSERT_EQ(1, irq_addInterruptHandler(&level));
    // Starting from 0x0200, the edge handler on 4 adds 0x0800 and the level handler on 6 clears
    // 0x0200, leaving 0x0800.
    EXPECT_EQ(1 << 11, siu->value());

    InterruptHandlerDescriptor* second = irq_getInterruptHandler(6);
    ASSERT_NE(nullptr, second);
    // The module must hand out its own copy, so the caller's descriptor may go away after
    // registration.
    EXPECT_NE(&level, second);
    EXPECT_EQ(6u, second->interruptNumber);
    EXPECT_EQ(nullptr, irq_getInterruptHandler(8));
    // The list keeps the order of registration, so the copy for 4 links to the one for 6.
    EXPECT_EQ(second, irq_getInterruptHandler(4)->next);

    const char* name = nullptr;
    ASSERT_TRUE(sim::kernel::interruptRequested(4, &name));
    EXPECT_STREQ("test", name);
    ASSERT_TRUE(sim::kernel::raiseInterrupt(4));
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(4, calls[0].first);
    auto* copy = static_cast<InterruptHandlerDescriptor*>(calls[0].second);
    // The device id is the module's copy, through which a handler reaches its userData.
    EXPECT_EQ(&mine, copy->userData);

    irq_removeInterruptHandlers();
    EXPECT_FALSE(sim::kernel::raiseInterrupt(4));
    EXPECT_EQ(nullptr, irq_getInterruptHandler(4));
    EXPECT_EQ(0u, sim::kernel::liveBlocks());
}

TEST_F(InterruptHandlerTest, InvalidDescriptorsAreRefused) {
    // Covers zero, odd numbers, numbers above the range, and 14, the first even number past the
    // last valid one.
    for (uint32_t number : {0u, 1u, 3u, 13u, 14u, 32u}) {
        sim::kernel::clearPrintkLog();
        InterruptHandlerDescriptor d = descriptor(number, true);
        EXPECT_EQ(0, irq_addInterruptHandler(&d)) << number;
        EXPECT_EQ(INVALID_NUMBER, sim::kernel::printkLog()) << number;
    }
    sim::kernel::clearPrintkLog();
    InterruptHandlerDescriptor none = descriptor(2, true);
    none.handler = nullptr;
    EXPECT_EQ(0, irq_addInterruptHandler(&none));
    EXPECT_EQ(0, irq_addInterruptHandler(nullptr));
    EXPECT_EQ(
        "<6>irq: irq_addInterruptHandler: missing handler routine!\n"
        "<6>irq: irq_addInterruptHandler: missing handler routine!\n",
        sim::kernel::printkLog());
    // The descriptor checks come before the allocation and the register access, so a refusal
    // leaves both untouched.
    EXPECT_EQ(0x0200, siu->value());
    EXPECT_EQ(0u, sim::kernel::liveBlocks());
}

TEST_F(InterruptHandlerTest, AFailedRegistrationLeavesNothingBehind) {
    InterruptHandlerDescriptor first = descriptor(2, false);
    ASSERT_EQ(1, irq_addInterruptHandler(&first));
    std::uint16_t before = siu->value();
    // Asks for edge where the first handler chose level, so the edge bit 0x2000 is set briefly and
    // must be cleared again when the request fails.
    InterruptHandlerDescriptor again = descriptor(2, true);  // the interrupt is taken
    EXPECT_EQ(0, irq_addInterruptHandler(&again));
    EXPECT_EQ(before, siu->value());
    sim::kernel::injectFailure(sim::kernel::Service::RequestIrq);
    InterruptHandlerDescriptor refused = descriptor(10, true);
    EXPECT_EQ(0, irq_addInterruptHandler(&refused));
    EXPECT_EQ(before, siu->value());
    // Here the failure comes earlier: without memory for the copy the register is not touched at
    // all.
    sim::kernel::injectFailure(sim::kernel::Service::Kmalloc);
    EXPECT_EQ(0, irq_addInterruptHandler(&refused));
    EXPECT_EQ(nullptr, irq_getInterruptHandler(10));
    // The one live block is the copy for interrupt 2, which the failed attempts must not disturb.
    EXPECT_EQ(1u, sim::kernel::liveBlocks());
}

TEST_F(InterruptHandlerTest, UnloadingUncleanRemovesLeftoverHandlersAndKeepsTheEdgeBits) {
    InterruptHandlerDescriptor d = descriptor(12, true);
    ASSERT_EQ(1, irq_addInterruptHandler(&d));
    // Interrupt 12 adds 1 << 3, so the register goes from 0x0200 to 0x0208.
    const std::uint16_t chosen = siu->value();
    EXPECT_NE(0x0200, chosen);
    sim::kernel::clearPrintkLog();
    // Unloading with a handler still registered takes the unclean path, which frees it but does
    // not write the saved register value back.
    EXPECT_EQ(0, module.unload());
    EXPECT_EQ("<6>irq: interrupt handler module removed unclean!\n", sim::kernel::printkLog());
    EXPECT_FALSE(sim::kernel::interruptRequested(12));
    EXPECT_EQ(chosen, siu->value());
    EXPECT_EQ(0u, sim::kernel::liveBlocks());
    EXPECT_EQ(0u, sim::kernel::liveMappings());
}

TEST_F(InterruptHandlerTest, UnloadingCleanRestoresTheEdgeBitsOfTheLoad) {
    InterruptHandlerDescriptor d = descriptor(12, true);
    ASSERT_EQ(1, irq_addInterruptHandler(&d));
    irq_removeInterruptHandlers();
    // Removing the handlers does not restore the triggering; that waits for the unload below.
    EXPECT_NE(0x0200, siu->value());
    sim::kernel::clearPrintkLog();
    EXPECT_EQ(0, module.unload());
    EXPECT_EQ("<6>irq: interrupt handler module successfully removed.\n", sim::kernel::printkLog());
    EXPECT_EQ(0x0200, siu->value());
    EXPECT_EQ(0u, sim::kernel::liveMappings());
}

// A plain TEST under its own suite name, since GoogleTest does not allow TEST and TEST_F to share
// a suite.
TEST(InterruptHandlerLoadTest, ARegisterThatCannotBeMappedRefusesTheLoad) {
    sim::kernel::reset();
    sim::kernel::injectFailure(sim::kernel::Service::Ioremap);
    LoadedModule module{KS_MODULE_ENTRY(irqdrv)};
    EXPECT_EQ(-ENOMEM, module.load());
    EXPECT_FALSE(module.loaded());
    // The mapping fails before the install message is printed, so the log stays empty.
    EXPECT_EQ("", sim::kernel::printkLog());
    EXPECT_EQ(0u, sim::kernel::liveMappings());
}

TEST_F(InterruptHandlerTest, CriticalSectionsSaveAndRestoreTheInterruptState) {
    unsigned long outer = 0, inner = 0;
    irq_setInterruptsEnabled(0, &outer);
    EXPECT_FALSE(sim::kernel::interruptsEnabled());
    irq_setInterruptsEnabled(0, &inner);
    irq_setInterruptsEnabled(1, &inner);
    // The inner section saved an already disabled state, so restoring it must not enable
    // interrupts early.
    EXPECT_FALSE(sim::kernel::interruptsEnabled());
    irq_setInterruptsEnabled(1, &outer);
    EXPECT_TRUE(sim::kernel::interruptsEnabled());
}

std::vector<int> ran;
void routine(void* data) {
    ran.push_back(*static_cast<int*>(data));
}

TEST_F(InterruptHandlerTest, BottomHalvesRunOnceInTheOrderScheduled) {
    int one = 1, two = 2;
    struct tq_struct* first = irq_createTaskQueueEntry(routine, &one);
    struct tq_struct* second = irq_createTaskQueueEntry(routine, &two);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1, irq_scheduleBottomHalfRoutine(first));
    // The entry is still queued from the line before, so it is refused and runs once.
    EXPECT_EQ(0, irq_scheduleBottomHalfRoutine(first));
    EXPECT_EQ(1, irq_scheduleBottomHalfRoutine(second));
    EXPECT_EQ(0, irq_scheduleBottomHalfRoutine(nullptr));
    EXPECT_TRUE(sim::kernel::interruptsEnabled());
    EXPECT_EQ(2u, sim::kernel::runBottomHalves());
    EXPECT_EQ((std::vector<int>{1, 2}), ran);
    EXPECT_EQ(0u, sim::kernel::runBottomHalves());
    // Running an entry releases its queued mark, so the same entry can be scheduled again.
    EXPECT_EQ(1, irq_scheduleBottomHalfRoutine(first));
    EXPECT_EQ(1u, sim::kernel::runBottomHalves());
    // The entries belong to the caller, who may free them only once they are no longer queued.
    kfree(first);
    kfree(second);
    sim::kernel::injectFailure(sim::kernel::Service::Kmalloc);
    EXPECT_EQ(nullptr, irq_createTaskQueueEntry(routine, &one));
}

}  // namespace
