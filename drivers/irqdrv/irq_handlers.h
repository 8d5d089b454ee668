/*
 * The interrupt-handler module's exports: handlers for the MPC8xx SIU
 * external interrupts, critical sections, and work for the immediate bottom
 * half.
 */
#ifndef KEL_IRQ_HANDLERS_H
#define KEL_IRQ_HANDLERS_H

#include <stdint.h>

#include "kernel_services.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct InterruptHandlerDescriptor {
    struct InterruptHandlerDescriptor* next; /* set by the module */
    void* userData;                          /* for the caller's handler */
    uint32_t interruptNumber;                /* SIU interrupt 2, 4, 6, 8, 10 or 12 */
    ks_irq_handler handler;                  /* receives the module's copy as its device id */
    const char* name;
    uint32_t edgeTriggered; /* non-zero: edge, 0: level */
} InterruptHandlerDescriptor;

/* 1 when the handler is registered, else 0. */
int irq_addInterruptHandler(const InterruptHandlerDescriptor* descriptor);
/* Frees every registered interrupt and the module's copies. */
void irq_removeInterruptHandlers(void);
/* The module's copy of the first descriptor for the number, or null. */
InterruptHandlerDescriptor* irq_getInterruptHandler(uint32_t interruptNumber);
/* enable 0 saves the interrupt state into *flags and disables interrupts;
 * non-zero restores it from *flags. */
void irq_setInterruptsEnabled(int enable, unsigned long* flags);
/* A new zeroed entry for the routine and its data, owned by the caller; null when memory is short.
 */
struct tq_struct* irq_createTaskQueueEntry(void (*routine)(void* data), void* data);
/* 1 when queued for the immediate bottom half; 0 for null or an entry already queued. */
int irq_scheduleBottomHalfRoutine(struct tq_struct* entry);

#ifdef __cplusplus
}
#endif

#endif
