/*
 * thomson_m24c16: the board's 2048-byte I2C EEPROM (M24C16) as a character
 * device. Bytes are written one at a time, each followed by acknowledge
 * polling through the chip's write cycle; reads stream current-address reads.
 */
#include "DriverIoctls.h"
#include "exclusive_open.h"
#include "kernel_services.h"

#define DRIVER_NAME "thomson_m24c16"
#define DESCRIPTION "driver for I2C EEPROM type SGS-THOMSON M24C16"
#define VERSION_MAJOR 3
#define VERSION_MINOR 0

#define EEPROM_MAJOR 123
#define EEPROM_SIZE 2048
#define IO_BUFFER_SIZE 2000
#define CHIP_ADDRESS 0x50

#define IOCTL_TYPE 0x69
#define IOCTL_LAST_NUMBER 3

/* The write cycle lasts at most 10 ms; a chip silent for three times that is broken. */
#define ACK_POLL_DELAY_US 100
#define ACK_POLL_LIMIT_US 30000

static uint8_t* ioBuffer;
static uint16_t filePointer;
static struct i2c_addr address;
static const struct i2c_params busParameters = {1000, 1, 1};

/* The address record for EEPROM offset p: the block in the chip address. */
static void setAddress(unsigned int p, uint8_t withWordAddress) {
    address.chipAddress = (uint8_t)(CHIP_ADDRESS | ((p >> 8) & 7));
    address.useSubAddress = withWordAddress;
    address.subAddress = p & 0xFF;
}

/* Sets the chip's address counter to p; the caller holds the bus lock. */
static int pointChipLocked(unsigned int p) {
    setAddress(p, 1);
    return i2c_setParameters(&busParameters) && i2c_write(NULL, 0, &address);
}

static int pointChipAt(unsigned int p) {
    int ok;
    i2c_lock();
    ok = pointChipLocked(p);
    i2c_unlock();
    return ok;
}

/* Writes one byte at filePointer and advances it; 0 on failure. */
static int writeByte(uint8_t value) {
    int result;
    unsigned long waited = 0;

    if (filePointer > EEPROM_SIZE - 1) {
        printk(KERN_INFO DRIVER_NAME ": EEPROM boundaries exceeded!\n");
        return 0;
    }
    setAddress(filePointer, 1);
    i2c_lock();
    if (!i2c_setParameters(&busParameters)) {
        i2c_unlock();
        return 0;
    }
    result = i2c_write(&value, 1, &address);
    /* The chip acknowledges again once its write cycle is over. */
    while (!i2c_write(NULL, 0, &address)) {
        if (waited >= ACK_POLL_LIMIT_US) {
            result = 0;
            break;
        }
        udelay(ACK_POLL_DELAY_US);
        waited += ACK_POLL_DELAY_US;
    }
    filePointer++;
    i2c_unlock();
    return result;
}

/* Reads count bytes from filePointer into the user's buffer. */
static ssize_t readBytes(char* buf, size_t count) {
    size_t i;
    int byte;

    i2c_lock();
    /* A byte write leaves the chip's counter on the byte written, one before
     * filePointer: point the chip at filePointer before reading. */
    if (!pointChipLocked(filePointer)) {
        i2c_unlock();
        return -EIO;
    }
    address.useSubAddress = 0;
    for (i = 0; i < count; i++) {
        byte = i2c_readByte(&address);
        if (byte < 0) {
            i2c_unlock();
            return byte;
        }
        ioBuffer[i] = (uint8_t)byte;
        filePointer++;
    }
    i2c_unlock();
    if (copy_to_user(buf, ioBuffer, count) != 0) return -EFAULT;
    return (ssize_t)count;
}

/* The count cut at the end of the device from the file position. */
static size_t transferCount(loff_t pos, size_t count) {
    if (pos < 0 || pos > EEPROM_SIZE - 1) return 0;
    if (count > (size_t)(EEPROM_SIZE - pos)) count = (size_t)(EEPROM_SIZE - pos);
    return count;
}

static ssize_t thomson_m24c16_read(struct file* file, char* buf, size_t count, loff_t* ppos) {
    size_t done = 0;
    size_t piece;
    ssize_t result;

    (void)file;
    count = transferCount(*ppos, count);
    if (count == 0) return 0;
    if (verify_area(VERIFY_WRITE, buf, count) != 0) return -EFAULT;
    while (done < count) {
        piece = count - done < IO_BUFFER_SIZE ? count - done : IO_BUFFER_SIZE;
        result = readBytes(buf + done, piece);
        if (result < 0) return result;
        done += piece;
    }
    return (ssize_t)count;
}

static ssize_t thomson_m24c16_write(struct file* file, const char* buf, size_t count,
                                    loff_t* ppos) {
    size_t done = 0;
    size_t piece;
    size_t i;

    (void)file;
    count = transferCount(*ppos, count);
    if (count == 0) return 0;
    while (done < count) {
        piece = count - done < IO_BUFFER_SIZE ? count - done : IO_BUFFER_SIZE;
        if (copy_from_user(ioBuffer, buf + done, piece) != 0) return -EFAULT;
        for (i = 0; i < piece; i++) {
            if (!writeByte(ioBuffer[i])) return -EIO;
        }
        done += piece;
    }
    return (ssize_t)count;
}

static loff_t thomson_m24c16_seek(struct file* file, loff_t offset, int whence) {
    loff_t target;

    /* Far offsets cannot land on the device; refusing them first keeps the sum in range. */
    if (offset < -2 * EEPROM_SIZE || offset > 2 * EEPROM_SIZE) return -EINVAL;
    switch (whence) {
        case 0:
            target = offset;
            break;
        case 1:
            target = file->f_pos + offset;
            break;
        case 2:
            target = EEPROM_SIZE + offset;
            break;
        default:
            return -EINVAL;
    }
    if (target < 0 || target > EEPROM_SIZE) return -EINVAL;
    file->f_pos = target;
    if (target == EEPROM_SIZE) return -EIO;
    filePointer = (uint16_t)target;
    if (!pointChipAt(filePointer)) return -EIO;
    return target;
}

static int thomson_m24c16_ioctl(struct inode* inode, struct file* file, unsigned int cmd,
                                unsigned long arg) {
    int size = EEPROM_SIZE;
    unsigned int i;

    (void)inode;
    (void)file;
    if (((cmd >> 8) & 0xFF) != IOCTL_TYPE || (cmd & 0xFF) > IOCTL_LAST_NUMBER) return -EINVAL;
    switch (cmd) {
        case EEPROM_IOCTL_ERASE:
            filePointer = 0;
            if (!pointChipAt(0)) return -EIO;
            for (i = 0; i < EEPROM_SIZE; i++) {
                if (!writeByte(0xFF)) return -EIO;
            }
            return 0;
        case EEPROM_IOCTL_GET_SIZE:
            if (copy_to_user((void*)(uintptr_t)arg, &size, sizeof size) != 0) return -EFAULT;
            return 0;
        default:
            return -EINVAL;
    }
}

/* A new opener starts at offset 0, with the chip's counter there. */
static int startAtTheFirstByte(void) {
    filePointer = 0;
    return pointChipAt(0) ? 0 : -EIO;
}

static int thomson_m24c16_open(struct inode* inode, struct file* file) {
    (void)inode;
    (void)file;
    return exclusive_open(DRIVER_NAME, startAtTheFirstByte);
}

static int thomson_m24c16_close(struct inode* inode, struct file* file) {
    (void)inode;
    (void)file;
    return exclusive_release();
}

static struct file_operations fops = {
    .llseek = thomson_m24c16_seek,
    .read = thomson_m24c16_read,
    .write = thomson_m24c16_write,
    .ioctl = thomson_m24c16_ioctl,
    .open = thomson_m24c16_open,
    .release = thomson_m24c16_close,
};

int init_module(void) {
    int result;

    ioBuffer = kmalloc(IO_BUFFER_SIZE, GFP_KERNEL);
    if (ioBuffer == NULL) {
        printk(KERN_INFO DRIVER_NAME ": insufficient memory for buffer!\n");
        return -ENOMEM;
    }
    result = register_chrdev(EEPROM_MAJOR, DRIVER_NAME, &fops);
    if (result < 0) {
        printk(KERN_INFO DRIVER_NAME ": failed to install %s!\n", DESCRIPTION);
        kfree(ioBuffer);
        ioBuffer = NULL;
        return result;
    }
    printk(KERN_INFO DRIVER_NAME ": %s V%d.%d successfully installed.\n", DESCRIPTION,
           VERSION_MAJOR, VERSION_MINOR);
    return 0;
}

void cleanup_module(void) {
    unregister_chrdev(EEPROM_MAJOR, DRIVER_NAME);
    if (ioBuffer != NULL) {
        kfree(ioBuffer);
        ioBuffer = NULL;
    }
    printk(KERN_INFO DRIVER_NAME ": %s successfully removed.\n", DESCRIPTION);
}
