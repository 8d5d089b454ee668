/*
 * irq: attaches handlers to the MPC8xx SIU external interrupts with their
 * edge or level triggering, and schedules work on the immediate bottom half.
 */
#include "irq_handlers.h"

#define DRIVER_NAME "irq"
#define DESCRIPTION "interrupt handler module"
#define VERSION_MAJOR 3
#define VERSION_MINOR 0

/* The half word of the SIU edge/level register with the pins' edge bits. */
#define SIU_LEVEL_EDGE_REGISTER_ADDRESS 0xFFF00018ul
#define SIU_LEVEL_EDGE_REGISTER_SIZE 2

/* The registered copies in order of registration, linked through next. Both pointers are null when
   the list is empty, and the list owns its copies until irq_removeInterruptHandlers frees them. */
static InterruptHandlerDescriptor* firstHandler;
static InterruptHandlerDescriptor* lastHandler;
static volatile void* siuLevelEdgeRegister;
static uint16_t siuLevelEdgeRegisterBackup;

/* Accepts 2, 4, 6, 8, 10 and 12, which also keeps the shift in setEdgeBit between 3 and 13. */
static int validInterruptNumber(uint32_t n) {
    return n >= 2 && n <= 12 && n % 2 == 0;
}

/* Sets the edge bit of interrupt n to the bit of `bits`, keeping the others. */
static void setEdgeBit(uint32_t n, uint16_t bits) {
    /* Pins count from the most significant bit: interrupt 4 gives 1 << 11 = 0x0800. Since only
       this bit is taken from `bits`, callers can pass 0xFFFF to set it, 0 to clear it, or a saved
       register value to put it back. */
    uint16_t bit = (uint16_t)(1u << (15 - n));
    uint16_t value = in_be16(siuLevelEdgeRegister);
    out_be16(siuLevelEdgeRegister, (uint16_t)((value & ~bit) | (bits & bit)));
}

int irq_addInterruptHandler(const InterruptHandlerDescriptor* descriptor) {
    InterruptHandlerDescriptor* copy;
    uint16_t before;

    if (descriptor == NULL || descriptor->handler == NULL) {
        printk(KERN_INFO DRIVER_NAME ": irq_addInterruptHandler: missing handler routine!\n");
        return 0;
    }
    if (!validInterruptNumber(descriptor->interruptNumber)) {
        printk(KERN_INFO DRIVER_NAME ": irq_addInterruptHandler: invalid interrupt number!\n");
        return 0;
    }
    copy = kmalloc(sizeof *copy, GFP_KERNEL);
    if (copy == NULL) return 0;
    *copy = *descriptor;
    copy->next = NULL;

    /* The triggering is chosen before the request, so it is already in effect when the handler can
       first run. */
    before = in_be16(siuLevelEdgeRegister);
    setEdgeBit(copy->interruptNumber, copy->edgeTriggered ? 0xFFFF : 0);
    /* The address of the copy is the device id, so free_irq must later be given the same pointer. */
    if (request_8xxirq(copy->interruptNumber, copy->handler, 0, copy->name, copy) != 0) {
        /* Nothing was registered: the triggering goes back as it was. */
        setEdgeBit(copy->interruptNumber, before);
        kfree(copy);
        return 0;
    }
    if (lastHandler != NULL) {
        lastHandler->next = copy;
    } else {
        firstHandler = copy;
    }
    lastHandler = copy;
    return 1;
}

/* Leaves the edge bits as they are; only cleanup_module with an empty list restores them. */
void irq_removeInterruptHandlers(void) {
    InterruptHandlerDescriptor* handler = firstHandler;
    InterruptHandlerDescriptor* next;

    while (handler != NULL) {
        /* The link is read before kfree releases the copy that holds it, and the interrupt is
           freed first because its handler receives that copy. */
        next = handler->next;
        free_irq(handler->interruptNumber, handler);
        kfree(handler);
        handler = next;
    }
    firstHandler = NULL;
    lastHandler = NULL;
}

InterruptHandlerDescriptor* irq_getInterruptHandler(uint32_t interruptNumber) {
    InterruptHandlerDescriptor* handler;

    for (handler = firstHandler; handler != NULL; handler = handler->next) {
        if (handler->interruptNumber == interruptNumber) return handler;
    }
    return NULL;
}

/* Nested sections need a separate flags variable each: the inner one saves the disabled state, so
   restoring it keeps interrupts off until the outer one is restored. */
void irq_setInterruptsEnabled(int enable, unsigned long* flags) {
    if (flags == NULL) return;
    if (enable) {
        restore_flags(*flags);
    } else {
        save_flags(*flags);
        cli();
    }
}

struct tq_struct* irq_createTaskQueueEntry(void (*routine)(void* data), void* data) {
    struct tq_struct* entry = kmalloc(sizeof *entry, GFP_KERNEL);

    if (entry == NULL) return NULL;
    /* A non-zero sync would make a fresh entry look queued already. */
    memset(entry, 0, sizeof *entry);
    entry->routine = routine;
    entry->data = data;
    return entry;
}

int irq_scheduleBottomHalfRoutine(struct tq_struct* entry) {
    unsigned long flags;

    /* Bit 0 of sync claims the entry atomically before it is linked; linking an entry twice would
       corrupt the queue. */
    if (entry == NULL || test_and_set_bit(0, &entry->sync)) return 0;
    /* The queue is shared with interrupt context. The previous state is restored rather than
       interrupts enabled, so a caller that had them off keeps them off. */
    save_flags(flags);
    cli();
    list_add_tail(&entry->list, &tq_immediate);
    restore_flags(flags);
    mark_bh(IMMEDIATE_BH);
    return 1;
}

EXPORT_SYMBOL(irq_addInterruptHandler);
EXPORT_SYMBOL(irq_removeInterruptHandlers);
EXPORT_SYMBOL(irq_getInterruptHandler);
EXPORT_SYMBOL(irq_setInterruptsEnabled);
EXPORT_SYMBOL(irq_createTaskQueueEntry);
EXPORT_SYMBOL(irq_scheduleBottomHalfRoutine);

int init_module(void) {
    siuLevelEdgeRegister = ioremap(SIU_LEVEL_EDGE_REGISTER_ADDRESS, SIU_LEVEL_EDGE_REGISTER_SIZE);
    if (siuLevelEdgeRegister == NULL) return -ENOMEM;
    /* Kept for cleanup_module, which writes the whole half word back when no handler is left. */
    siuLevelEdgeRegisterBackup = in_be16(siuLevelEdgeRegister);
    printk(KERN_INFO DRIVER_NAME ": %s V%d.%d successfully installed.\n", DESCRIPTION,
           VERSION_MAJOR, VERSION_MINOR);
    return 0;
}

void cleanup_module(void) {
    /* Handlers left behind would run code that is gone: they are removed,
     * and the triggering their owners chose stays as it is. */
    if (firstHandler != NULL) {
        irq_removeInterruptHandlers();
        printk(KERN_INFO DRIVER_NAME ": %s removed unclean!\n", DESCRIPTION);
    } else {
        out_be16(siuLevelEdgeRegister, siuLevelEdgeRegisterBackup);
        printk(KERN_INFO DRIVER_NAME ": %s successfully removed.\n", DESCRIPTION);
    }
    /* Unmapped last, since the clean path above still writes the register. */
    iounmap((void*)siuLevelEdgeRegister);
    siuLevelEdgeRegister = NULL;
}
