/*
 * One opener at a time for a module's device, counted in the module's use
 * count. The big kernel lock makes an open's check of the count and its claim
 * one step only while the opener does not sleep: a task that sleeps (waiting
 * for the I2C bus lock, for one) gives that lock up, and another open runs
 * meanwhile. So an open claims the module first, then readies its device,
 * and gives the claim back when that fails.
 *
 * Included by the module's own file: MOD_IN_USE and the use-count calls are
 * those of the including module.
 */
#ifndef KEL_EXCLUSIVE_OPEN_H
#define KEL_EXCLUSIVE_OPEN_H

#include "kernel_services.h"

/*
 * Claims the module for this open, then readies the device with `prepare`
 * (nothing to ready when NULL). A module already in use prints
 * "<6><driverName>: driver already in use!" and gives EBUSY; a prepare that
 * fails gives its negative error and the claim back.
 */
static inline int exclusive_open(const char* driverName, int (*prepare)(void)) {
    int result;

    if (MOD_IN_USE) {
        printk(KERN_INFO "%s: driver already in use!\n", driverName);
        return -EBUSY;
    }
    MOD_INC_USE_COUNT;
    result = prepare != NULL ? prepare() : 0;
    if (result != 0) MOD_DEC_USE_COUNT;
    return result;
}

/* Gives back the claim of an open, on its release. */
static inline int exclusive_release(void) {
    if (MOD_IN_USE) MOD_DEC_USE_COUNT;
    return 0;
}

#endif
