/*
 * The kernel services our board modules call: the modules' whole view of the
 * kernel, and the only header of it they include. On the host the simulated
 * kernel implements it over the chip models; a build for the board would
 * include the kernel's own headers instead.
 *
 * Each module is one C file compiled with KS_MODULE set to its name: its
 * init_module, cleanup_module and module record get that name as a prefix, so
 * several modules link into one program.
 */
#ifndef KEL_KERNEL_SERVICES_H
#define KEL_KERNEL_SERVICES_H

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h> /* memcpy, memset, memcmp: the kernel has its own */
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Modules: use count and entry points. */
struct module {
    const char* name;
    int uc; /* use count */
};

void ks_mod_inc_use_count(struct module* mod);
void ks_mod_dec_use_count(struct module* mod);
int ks_mod_in_use(const struct module* mod);

/* Character devices, opened by the kernel with a file and its position. */
struct inode {
    unsigned int i_rdev; /* major << 8 | minor */
};

struct file {
    loff_t f_pos;
    unsigned int f_flags;
    void* private_data;
};

struct file_operations {
    struct module* owner;
    loff_t (*llseek)(struct file* file, loff_t offset, int whence);
    ssize_t (*read)(struct file* file, char* buf, size_t count, loff_t* ppos);
    ssize_t (*write)(struct file* file, const char* buf, size_t count, loff_t* ppos);
    int (*ioctl)(struct inode* inode, struct file* file, unsigned int cmd, unsigned long arg);
    int (*open)(struct inode* inode, struct file* file);
    int (*release)(struct inode* inode, struct file* file);
};

int register_chrdev(unsigned int major, const char* name, struct file_operations* fops);
int unregister_chrdev(unsigned int major, const char* name);

/* Kernel log; the level is the "<n>" prefix of the text. */
#define KERN_INFO "<6>"
int printk(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/* Kernel memory. */
#define GFP_KERNEL 0x1f0
void* kmalloc(size_t size, int flags);
void kfree(const void* block);

/* Virtually contiguous kernel memory, for large buffers. */
void* vmalloc(unsigned long size);
void vfree(const void* block);

/* Copies between kernel and user space; each returns the bytes NOT copied. */
#define VERIFY_READ 0
#define VERIFY_WRITE 1
int verify_area(int type, const void* addr, unsigned long size);
unsigned long copy_to_user(void* to, const void* from, unsigned long n);
unsigned long copy_from_user(void* to, const void* from, unsigned long n);

/* Time: the tick counter at HZ ticks a second and busy waits. */
#define HZ 100
unsigned long ks_jiffies(void);
#define jiffies (ks_jiffies())
void udelay(unsigned long usecs);
void mdelay(unsigned long msecs);

/* Sleeping: the state to sleep in, then up to `ticks` ticks of sleep; the
 * ticks left when a signal woke the sleeper early. */
#define TASK_RUNNING 0
#define TASK_INTERRUPTIBLE 1
void set_current_state(int state);
long schedule_timeout(long ticks);

/*
 * I/O memory: a physical range mapped for the bus accessors, which are the
 * only way to reach it (big-endian bus words of 32, 16 and 8 bits).
 */
void* ioremap(unsigned long physical, unsigned long size);
void iounmap(void* addr);
uint32_t in_be32(const volatile void* addr);
uint16_t in_be16(const volatile void* addr);
uint8_t in_8(const volatile void* addr);
void out_be32(volatile void* addr, uint32_t value);
void out_be16(volatile void* addr, uint16_t value);
void out_8(volatile void* addr, uint8_t value);
void memcpy_fromio(void* to, const volatile void* from, size_t n);

/* Interrupts: handlers of the MPC8xx interrupt layer, and the processor's
 * interrupt state saved, disabled and restored around critical sections. */
struct pt_regs;
typedef void (*ks_irq_handler)(int irq, void* devId, struct pt_regs* regs);
int request_8xxirq(unsigned int irq, ks_irq_handler handler, unsigned long flags, const char* name,
                   void* devId);
void free_irq(unsigned int irq, void* devId);
unsigned long ks_save_flags(void);
void ks_cli(void);
void ks_restore_flags(unsigned long flags);
#define save_flags(x) ((x) = ks_save_flags())
#define cli() ks_cli()
#define restore_flags(x) ks_restore_flags(x)

/* Atomic bit operations on a word. */
int test_and_set_bit(int nr, volatile unsigned long* addr);
void clear_bit(int nr, volatile unsigned long* addr);

/* Task queues: entries run later by a bottom half. */
struct list_head {
    struct list_head* next;
    struct list_head* prev;
};
struct tq_struct {
    struct list_head list;
    unsigned long sync; /* bit 0 set while queued */
    void (*routine)(void* data);
    void* data;
};
extern struct list_head tq_immediate;
void list_add_tail(struct list_head* entry, struct list_head* head);
#define IMMEDIATE_BH 9
void mark_bh(int nr);

/* Symbols a module offers to others; on the host every function links. */
#define EXPORT_SYMBOL(symbol)

/*
 * The I2C bus driver. An address record names a chip by its 7-bit address
 * and, when useSubAddress is 1, the 8-bit word address sent before the data.
 */
struct i2c_addr {
    uint8_t chipAddress;
    uint8_t useSubAddress;
    uint32_t subAddress;
};

/* Bus clock in kHz, retries of an unanswered transfer, 1 for bus master. */
struct i2c_params {
    int32_t clockKHz;
    int32_t retries;
    int32_t master;
};

void i2c_lock(void);
void i2c_unlock(void);
/* Non-zero on success. */
int i2c_setParameters(const struct i2c_params* params);
/* Non-zero when the chip acknowledged; a length of 0 sends only the addresses. */
int i2c_write(const uint8_t* data, int length, const struct i2c_addr* addr);
/* The next byte (0 to 255) from the chip's address counter, or a negative error. */
int i2c_readByte(const struct i2c_addr* addr);
/* Non-zero when all length bytes arrived. */
int i2c_read(uint8_t* data, int length, const struct i2c_addr* addr);

#ifdef __cplusplus
}
#endif

#ifdef KS_MODULE
#define KS_JOIN2(a, b) a##_##b
#define KS_JOIN(a, b) KS_JOIN2(a, b)
#define KS_STR2(a) #a
#define KS_STR(a) KS_STR2(a)
#define init_module KS_JOIN(KS_MODULE, init_module)
#define cleanup_module KS_JOIN(KS_MODULE, cleanup_module)
#define ks_this_module KS_JOIN(KS_MODULE, this_module)
#define THIS_MODULE (&ks_this_module)
#define MOD_INC_USE_COUNT ks_mod_inc_use_count(THIS_MODULE)
#define MOD_DEC_USE_COUNT ks_mod_dec_use_count(THIS_MODULE)
#define MOD_IN_USE ks_mod_in_use(THIS_MODULE)
int init_module(void);
void cleanup_module(void);
struct module ks_this_module = {KS_STR(KS_MODULE), 0};
#endif

#endif
