/*
 * temp_lm77: the board's LM77 temperature sensor, read through one ioctl of a
 * character device. A sample is kept for 12 ticks so frequent callers do not
 * load the I2C bus.
 */
#include "DriverIoctls.h"
#include "exclusive_open.h"
#include "kernel_services.h"

#define DRIVER_NAME "temp_lm77"
#define DESCRIPTION "driver for I2C temperature sensor type National Semiconductor LM77"
#define VERSION_MAJOR 3
#define VERSION_MINOR 0

#define TEMP_MAJOR 122
#define SENSOR_ADDRESS 0x48
#define TEMPERATURE_DATA_SIZE 2
#define CACHE_TICKS 12
/* Cannot be mistaken for a reading, because toDegrees returns nothing below -255. */
#define FAILED_READING (-1000)

#define IOCTL_TYPE 0x69
#define IOCTL_LAST_NUMBER 3

static int32_t lastSampleTemperature;
static uint32_t lastSampleJiffies;
/* The cache holds a reading only after a good sample. */
static int haveSample;
static struct i2c_addr address = {SENSOR_ADDRESS, 0, 0};
static const struct i2c_params busParameters = {1000, 1, 1};

/* Whole degrees from the temperature register: the sign and the degrees,
 * rounded down. */
static int32_t toDegrees(const uint8_t* data) {
    /* Dropping the low four bits leaves whole degrees: 0x0190 becomes 0x19, or 25. */
    int32_t v = ((int32_t)data[0] << 8 | data[1]) >> 4;
    /* Bit 8 is the sign and the low eight bits are two's complement: 0xFE70 gives 0xFE7, whose
       negation masked to eight bits is 25, so the result is -25. 0xFFF8 gives -1, as the shift
       rounds down. */
    return (v & 0x100) ? -((-v) & 0xFF) : v;
}

static int32_t readTemperature(void) {
    uint8_t data[TEMPERATURE_DATA_SIZE];
    int32_t temperature = FAILED_READING;

    i2c_lock();
    /* The bus parameters are set under the lock before each read. On failure the cached sample and
       its time stay as they were, so an expired cache stays expired and the next call tries the
       sensor again. */
    if (i2c_setParameters(&busParameters) && i2c_read(data, TEMPERATURE_DATA_SIZE, &address)) {
        temperature = toDegrees(data);
        lastSampleTemperature = temperature;
        lastSampleJiffies = (uint32_t)jiffies;
        haveSample = 1;
    }
    i2c_unlock();
    return temperature;
}

static int temp_lm77_ioctl(struct inode* inode, struct file* file, unsigned int cmd,
                           unsigned long arg) {
    int32_t temperature;

    (void)inode;
    (void)file;
    /* A foreign type or a number above 3 gives -EFAULT; a command inside that range that is not
       the supported one gives -EINVAL. */
    if (((cmd >> 8) & 0xFF) != IOCTL_TYPE || (cmd & 0xFF) > IOCTL_LAST_NUMBER) return -EFAULT;
    if (cmd != TEMP_IOCTL_GET_TEMPERATURE) return -EINVAL;
    /* The unsigned 32-bit difference stays right when the counter wraps: from 0xFFFFFFFA to 4 is
       10 ticks. An age of exactly 12 is still served; 13 reads the sensor. */
    if (!haveSample || (uint32_t)jiffies - lastSampleJiffies > CACHE_TICKS) {
        temperature = readTemperature();
        /* Returns before the copy, so the caller's variable keeps its value. */
        if (temperature == FAILED_READING) return -EIO;
    } else {
        temperature = lastSampleTemperature;
    }
    if (verify_area(VERIFY_WRITE, (void*)(uintptr_t)arg, sizeof temperature) != 0 ||
        copy_to_user((void*)(uintptr_t)arg, &temperature, sizeof temperature) != 0) {
        return -EFAULT;
    }
    return 0;
}

static int temp_lm77_open(struct inode* inode, struct file* file) {
    (void)inode;
    (void)file;
    return exclusive_open(DRIVER_NAME, NULL);
}

static int temp_lm77_close(struct inode* inode, struct file* file) {
    (void)inode;
    (void)file;
    return exclusive_release();
}

static struct file_operations fops = {
    .ioctl = temp_lm77_ioctl,
    .open = temp_lm77_open,
    .release = temp_lm77_close,
};

int init_module(void) {
    int result = register_chrdev(TEMP_MAJOR, DRIVER_NAME, &fops);

    if (result < 0) {
        printk(KERN_INFO DRIVER_NAME ": failed to install %s!\n", DESCRIPTION);
        return result;
    }
    printk(KERN_INFO DRIVER_NAME ": %s V%d.%d successfully installed.\n", DESCRIPTION,
           VERSION_MAJOR, VERSION_MINOR);
    /* Fills the cache for the first caller. The result is ignored, so a sensor that does not
       answer does not stop the load. */
    readTemperature();
    return 0;
}

void cleanup_module(void) {
    unregister_chrdev(TEMP_MAJOR, DRIVER_NAME);
    printk(KERN_INFO DRIVER_NAME ": %s successfully removed.\n", DESCRIPTION);
}
