/*
 * Checks the simulated kernel calls that drivers use: memory, user copies, device registration,
 * delays and logging. Each test makes the calls directly and compares the results with what the
 * kernel's test interface reports. That state belongs to the whole process, so the tests free and
 * unregister what they took.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sim/kernel/Kernel.h"

namespace {

using sim::kernel::calls;
using sim::kernel::injectFailure;
using sim::kernel::Service;

TEST(KernelServicesTest, InjectedFailuresSkipThenFailTheGivenNumberOfCalls) {
    // Call 1 succeeds, calls 2 and 3 fail, and call 4 succeeds again.
    injectFailure(Service::Kmalloc, 1, 2);
    void* first = kmalloc(8, GFP_KERNEL);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, kmalloc(8, GFP_KERNEL));
    EXPECT_EQ(nullptr, kmalloc(8, GFP_KERNEL));
    void* fourth = kmalloc(8, GFP_KERNEL);
    EXPECT_NE(nullptr, fourth);
    // Failed calls count too, while only the two successful ones leave a block.
    EXPECT_EQ(4u, calls(Service::Kmalloc));
    EXPECT_EQ(2u, sim::kernel::liveBlocks());
    kfree(first);
    kfree(fourth);
    EXPECT_EQ(0u, sim::kernel::liveBlocks());
}

TEST(KernelServicesTest, UserCopiesFaultOnBadAddresses) {
    char kernel[4] = {1, 2, 3, 4};
    char user[4] = {};
    void* bad = sim::kernel::badUserPointer();
    EXPECT_EQ(0ul, copy_to_user(user, kernel, 4));
    EXPECT_EQ(0, std::memcmp(user, kernel, 4));
    // The copies return the number of bytes not copied, so 4 means that nothing was.
    EXPECT_EQ(4ul, copy_to_user(bad, kernel, 4));
    EXPECT_EQ(4ul, copy_from_user(kernel, static_cast<char*>(bad) + 100, 4));
    EXPECT_EQ(4ul, copy_to_user(nullptr, kernel, 4));
    EXPECT_EQ(-EFAULT, verify_area(VERIFY_WRITE, bad, 1));
    EXPECT_EQ(0, verify_area(VERIFY_WRITE, user, 4));
    // Makes even a valid user address fault, once.
    injectFailure(Service::CopyFromUser);
    EXPECT_EQ(4ul, copy_from_user(kernel, user, 4));
}

TEST(KernelServicesTest, AMajorNumberHoldsOneDriver) {
    file_operations a{}, b{};
    EXPECT_EQ(0, register_chrdev(200, "a", &a));
    EXPECT_EQ(-EBUSY, register_chrdev(200, "b", &b));
    // The refused second registration must leave the first in place.
    EXPECT_EQ(&a, sim::kernel::chrdev(200));
    EXPECT_EQ(0, unregister_chrdev(200, "a"));
    EXPECT_EQ(nullptr, sim::kernel::chrdev(200));
    EXPECT_EQ(-EINVAL, unregister_chrdev(200, "a"));
}

TEST(KernelServicesTest, DelaysAdvanceTheTickCounter) {
    unsigned long start = jiffies;
    mdelay(25);
    udelay(5000);
    // 25 ms and 5 ms make 30 ms, which is three ticks of 10 ms.
    EXPECT_EQ(start + 3, jiffies);
}

TEST(KernelServicesTest, PrintkIsCaptured) {
    printk(KERN_INFO "mod: %s V%d.%d\n", "text", 3, 0);
    // The level is part of the format string, so it is logged as a prefix.
    EXPECT_EQ("<6>mod: text V3.0\n", sim::kernel::printkLog());
    sim::kernel::clearPrintkLog();
    EXPECT_EQ("", sim::kernel::printkLog());
}

}  // namespace
