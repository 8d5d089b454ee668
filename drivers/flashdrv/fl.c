/*
 * fl: the board's flash (Intel 28F320J3A chips on a 32-bit bus) as a flat
 * character device. A write compares, programs in place what only clears
 * bits, and erases and restores a sector only when bits must rise.
 */
#include "DriverIoctls.h"
#include "cfi.h"
#include "exclusive_open.h"
#include "kernel_services.h"

#define DRIVER_NAME "fl"
#define DESCRIPTION "character device driver for Intel 28F320J3A flash memory"
#define VERSION_MAJOR 3
#define VERSION_MINOR 3

#define FL_MAJOR 125
/* Also handed to user space by FL_IOCTL_GET_INFO, so a change here changes what callers are told. */
#define FLASH_PHYSICAL 0x40000000ul
/* Enough window for the query alone; init_module maps the flash again once the real size is known. */
#define QUERY_MAP_SIZE 0x400000ul
#define BUS_WIDTH 32
#define WORD_BYTES 4
/* Counted over the whole bus, so a full block is 8 bus words. */
#define MAX_BLOCK_WRITE_BYTE_SIZE 32
#define SUPPORTED_COMMAND_SET 1

#define IOCTL_TYPE 0x63
#define IOCTL_LAST_NUMBER 2

#define CMD_READ_ARRAY 0xFF
#define CMD_WORD_PROGRAM 0x40
#define CMD_WRITE_TO_BUFFER 0xE8
#define CMD_BLOCK_ERASE 0x20
#define CMD_CONFIRM 0xD0
#define CMD_CLEAR_STATUS 0x50

#define STATUS_READY 0x80
/* Bits as one chip reports them; errorMask spreads them over the bus word before a test. */
#define STATUS_ERRORS 0x1A      /* program, voltage and lock errors */
#define STATUS_ERASE_ERROR 0x20 /* the erase itself failed */

#define SHORT_WAIT_US 5
#define PROGRAM_LIMIT_US 500
#define BUFFER_AVAILABLE_LIMIT_US 500
#define BUFFER_PROGRAM_LIMIT_US 1000
/* The erase wait sleeps between polls, unlike the program waits, which spin with udelay. */
#define ERASE_SLEEP_TICKS 10
#define ERASE_LIMIT_TICKS (30 * HZ)

/* Filled by queryDevice and read by the rest of the driver. Offsets into the flash count from
   base, and the regions of regionTable hold such offsets too. A zero base or a NULL table means
   there is nothing to release, which releaseResources relies on. */
static struct {
    EraseRegion* regionTable;
    uintptr_t base;
    uintptr_t end;
    uint32_t size;
    uint32_t largestSector;
    uint32_t busWidth;
    uint32_t chipWidth;
    uint32_t queryShift;
    uint32_t interleave;
    uint32_t commandSet;
    uint32_t regionCount;
} deviceInfo;

/* Each buffer holds largestSector bytes. This one is scratch for reads, for comparing and saving a
   sector, and for the blank check, so its contents do not outlast the step that filled it. */
static uint8_t* eraseSectorBuffer;
/* Holds the caller's bytes during a write, apart from the buffer above, so that saving a whole
   sector there does not overwrite them. */
static uint8_t* writeSectorBuffer;

/* A byte replicated for every chip on the bus: a command, or a status mask. */
static uint32_t chipWord(uint8_t value) {
    /* With interleave 1 the word has two 16-bit lanes: 0x40 becomes 0x00400040. The default case
       fills all four bytes: 0x40404040. */
    switch (deviceInfo.interleave) {
        case 0:
            return value;
        case 1:
            return (uint32_t)value << 16 | value;
        default:
            return value * 0x01010101u;
    }
}

/* Error bits of a status word: in each chip's lane with two chips, in every
 * byte of the word otherwise. */
static uint32_t errorMask(uint8_t bits) {
    return deviceInfo.interleave == 1 ? chipWord(bits) : bits * 0x01010101u;
}

/* Offsets are in bytes and the access is one 32-bit big-endian word, which matches the byte order
   of busWord. */
static void flashWrite(uint32_t offset, uint32_t value) {
    out_be32((volatile void*)(deviceInfo.base + offset), value);
}

static uint32_t flashRead(uint32_t offset) {
    return in_be32((const volatile void*)(deviceInfo.base + offset));
}

/* Gives data only while the chips are in read array mode; after a program or erase command the
   same addresses answer with status until readArrayMode has run. */
static void readFlash(uint8_t* to, uint32_t offset, uint32_t length) {
    memcpy_fromio(to, (const volatile void*)(deviceInfo.base + offset), length);
}

static void command(uint32_t offset, uint8_t code) {
    flashWrite(offset, chipWord(code));
}

/* One command at offset 0 serves the whole bank. eraseSector ends with it, and so does
   programRange once it has something to program, on failure too, so that later reads see data. */
static void readArrayMode(void) {
    command(0, CMD_READ_ARRAY);
}

static void shortWait(void) {
    udelay(SHORT_WAIT_US);
}

/* Ready means all chips at once: with two chips the mask is 0x00800080, and a status of 0x00800000
   still counts as busy. */
static int ready(uint32_t status) {
    return (status & chipWord(STATUS_READY)) == chipWord(STATUS_READY);
}

/* The bus word of four bytes, most significant first. */
static uint32_t busWord(const uint8_t* bytes) {
    /* Bytes 12 34 56 78 (hex) give 0x12345678, which the big-endian store puts back in that order,
       so flash order equals file order. */
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

/* Polls the status every 5 µs until ready or limitUs have passed; 0 on time-out. */
static int pollReady(uint32_t limitUs, uint32_t* status) {
    uint32_t waited = 0;

    for (;;) {
        *status = flashRead(0);
        /* The status is tested before the limit, so a chip that gets ready during the last wait
           still counts. A limit of 500 allows 100 waits and 101 reads. */
        if (ready(*status)) return 1;
        if (waited >= limitUs) return 0;
        shortWait();
        waited += SHORT_WAIT_US;
    }
}

/* Programs one bus word at a word-aligned offset and gives 1 on success. It leaves the chips in
   status mode, so the caller must go back to read array mode before reading data. */
static int wordProgram(uint32_t word, uint32_t offset) {
    uint32_t status;

    /* Programming can only clear bits, so a word of all ones would change nothing and costs no
       command. */
    if (word == 0xFFFFFFFFu) return 1;
    command(offset, CMD_WORD_PROGRAM);
    shortWait();
    flashWrite(offset, word);
    shortWait();
    if (!pollReady(PROGRAM_LIMIT_US, &status)) return 0;
    if (status & errorMask(STATUS_ERRORS)) {
        /* The chips hold their error bits until told to clear them; left set, they would make the
           next operation look failed. */
        command(0, CMD_CLEAR_STATUS);
        return 0;
    }
    return 1;
}

/* Programs 1 to 8 bus words through the chips' write buffer: ask for the buffer, send the count,
   the data, then the confirm. The chips expect exactly this order. As in wordProgram, returning to
   read array mode is left to the caller. */
static int bufferWrite(const uint8_t* bytes, uint32_t offset, uint32_t wordCount) {
    uint32_t status;
    uint32_t waited = 0;
    uint32_t i;

    /* The chips' buffer holds no more: a longer block would overrun it. */
    if (wordCount > MAX_BLOCK_WRITE_BYTE_SIZE / WORD_BYTES) {
        printk(KERN_INFO DRIVER_NAME ": bufferWrite: wordCount=%d exceeds max.!\n", (int)wordCount);
        return 0;
    }
    command(offset, CMD_WRITE_TO_BUFFER);
    shortWait();
    /* A chip whose buffer is taken answers not ready, and the request has to be made again before
       the next look. Giving up here prints nothing, unlike the failures further down. */
    while (!ready(flashRead(offset))) {
        if (waited >= BUFFER_AVAILABLE_LIMIT_US) return 0;
        shortWait();
        waited += SHORT_WAIT_US;
        command(offset, CMD_WRITE_TO_BUFFER);
    }
    /* The chips take the count less one: a full block of 8 words sends 7, repeated in each chip's
       lane. */
    command(offset, (uint8_t)(wordCount - 1));
    shortWait();
    for (i = 0; i < wordCount; i++)
        flashWrite(offset + i * WORD_BYTES, busWord(bytes + i * WORD_BYTES));
    /* Programming starts only at the confirm; until then the data sits in the buffer. */
    command(offset, CMD_CONFIRM);
    shortWait();
    if (!pollReady(BUFFER_PROGRAM_LIMIT_US, &status)) {
        printk(KERN_INFO DRIVER_NAME ": bufferWrite: timeout expired!\n");
        return 0;
    }
    if (status & errorMask(STATUS_ERRORS)) {
        command(0, CMD_CLEAR_STATUS);
        printk(KERN_INFO DRIVER_NAME ": bufferWrite: error in status register!\n");
        return 0;
    }
    return 1;
}

/* Sets the whole sector to ones, so a caller that needs its old bytes must have saved them first.
   Gives 1 on success and 0 on an error or time-out, and may sleep. */
static int eraseSector(uint32_t sectorOffset) {
    unsigned long deadline;
    uint32_t status;
    int result = 0;

    command(sectorOffset, CMD_BLOCK_ERASE);
    shortWait();
    /* Erase is a two-step command: the chips start only when the confirm follows the setup. */
    command(sectorOffset, CMD_CONFIRM);
    shortWait();
    /* A deadline on the clock: a signal that cuts a sleep short cannot end the wait early. */
    deadline = jiffies + ERASE_LIMIT_TICKS;
    for (;;) {
        status = flashRead(0);
        if (ready(status)) {
            result = (status & errorMask(STATUS_ERRORS | STATUS_ERASE_ERROR)) == 0;
            if (!result) command(0, CMD_CLEAR_STATUS);
            break;
        }
        /* The signed difference keeps the comparison right when jiffies wraps around. The status
           is read before this test, so an erase that finished during the last sleep still
           succeeds. */
        if ((long)(jiffies - deadline) >= 0) break;
        set_current_state(TASK_INTERRUPTIBLE);
        schedule_timeout(ERASE_SLEEP_TICKS);
    }
    readArrayMode();
    return result;
}

/* Programs length bytes at offset on whole bus words, keeping the flash
 * bytes around them. */
static int programRange(const uint8_t* source, uint32_t length, uint32_t offset) {
    uint8_t staging[MAX_BLOCK_WRITE_BYTE_SIZE];
    uint32_t head, tailFill, span, start, done, block;
    int result;

    if (length == 0) return 1;
    /* For 3 bytes at offset 402: head is 2, tailFill is 3, span is 8 and start is 400, so two bus
       words go through the buffer. */
    head = offset % WORD_BYTES;
    tailFill = (WORD_BYTES - (offset + length) % WORD_BYTES) % WORD_BYTES;
    span = head + length + tailFill;
    start = offset - head;
    if (span <= WORD_BYTES) {
        /* The neighbours are read back into the word and programmed with their own value, which
           leaves them as they are. */
        readFlash(staging, start, WORD_BYTES);
        memcpy(staging + head, source, length);
        result = wordProgram(busWord(staging), start);
    } else if (span <= MAX_BLOCK_WRITE_BYTE_SIZE) {
        readFlash(staging, start, span);
        memcpy(staging + head, source, length);
        result = bufferWrite(staging, start, span / WORD_BYTES);
    } else {
        /* A long range goes in three parts: a first partial word, aligned blocks straight from
           source, and a last partial word. Here done counts the source bytes already programmed. */
        result = 1;
        done = 0;
        if (head != 0) {
            readFlash(staging, start, WORD_BYTES);
            memcpy(staging + head, source, WORD_BYTES - head);
            result = wordProgram(busWord(staging), start);
            /* From here offset + done is word-aligned, as bufferWrite needs. */
            done = WORD_BYTES - head;
        }
        while (result && length - done >= WORD_BYTES) {
            /* Rounded down to whole words: 23 bytes left give a block of 20, and the last 3 go to
               the tail step. */
            block = (length - done) & ~(uint32_t)(WORD_BYTES - 1);
            if (block > MAX_BLOCK_WRITE_BYTE_SIZE) block = MAX_BLOCK_WRITE_BYTE_SIZE;
            result = bufferWrite(source + done, offset + done, block / WORD_BYTES);
            done += block;
        }
        if (result && tailFill != 0) {
            /* The blocks before left the chips in status mode; without this the read would put
               status bytes into the word's filler. */
            readArrayMode();
            readFlash(staging, offset + done, WORD_BYTES);
            memcpy(staging, source + done, length - done);
            result = wordProgram(busWord(staging), offset + done);
        }
    }
    /* Reached after failures as well, so the device stays readable after a failed program. */
    readArrayMode();
    return result;
}

/* Binary search, which needs regionTable sorted by offset without overlaps. Gives -1 when no
   region holds the offset. */
static int findRegion(uint32_t offset) {
    int low = 0;
    int high = (int)deviceInfo.regionCount - 1;
    int middle;

    /* A single region is taken without a range check; sectorIndex then turns down an offset past
       its end. */
    if (deviceInfo.regionCount == 1) return 0;
    while (low <= high) {
        middle = (low + high) / 2;
        if (offset < deviceInfo.regionTable[middle].firstOffset) {
            high = middle - 1;
        } else if (offset > deviceInfo.regionTable[middle].lastOffset) {
            low = middle + 1;
        } else {
            return middle;
        }
    }
    return -1;
}

/* Number of the sector within its region, not within the device, or -1 when the offset lies
   outside the region. */
static long sectorIndex(int region, uint32_t offset) {
    const EraseRegion* r = &deviceInfo.regionTable[region];
    uint32_t index;

    if (offset < r->firstOffset) return -1;
    index = (offset - r->firstOffset) / r->sectorSize;
    return index >= r->sectorCount ? -1 : (long)index;
}

static int crossesSector(uint32_t offset, uint32_t length) {
    /* The last byte counts, not the one after it, so a write ending exactly on a boundary stays in
       one sector. length must not be 0; fl_write returns before this for an empty write. */
    uint32_t last = offset + length - 1;
    int first = findRegion(offset);
    int lastRegion = findRegion(last);

    if (first != lastRegion) return 1;
    return sectorIndex(first, offset) != sectorIndex(lastRegion, last);
}

/* Start of the sector after the one holding offset, or -1 when there is none. Past a region's last
   sector it goes on to the next region, whose sectors may have another size. */
static long nextSectorStart(uint32_t offset) {
    int region = findRegion(offset);
    long index;
    const EraseRegion* r;

    if (region < 0) return -1;
    index = sectorIndex(region, offset);
    if (index < 0) return -1;
    r = &deviceInfo.regionTable[region];
    if ((uint32_t)index + 1 < r->sectorCount)
        return (long)(r->firstOffset + (index + 1) * r->sectorSize);
    if ((uint32_t)region + 1 < deviceInfo.regionCount) {
        return (long)deviceInfo.regionTable[region + 1].firstOffset;
    }
    return -1;
}

/* Writes one piece that lies inside one sector at the file position. */
static int writeSector(const char* buf, uint32_t length, loff_t* ppos) {
    uint32_t position = (uint32_t)*ppos;
    int region = findRegion(position);
    long index;
    const EraseRegion* r;
    uint32_t sectorStart, before, after, i;
    int onlyClears = 1;

    if (region < 0) return 0;
    index = sectorIndex(region, position);
    if (index < 0) return 0;
    r = &deviceInfo.regionTable[region];
    sectorStart = r->firstOffset + r->sectorSize * (uint32_t)index;
    /* The user's bytes are fetched before the flash is touched, so a bad pointer leaves the sector
       as it was. */
    if (copy_from_user(writeSectorBuffer, buf, length) != 0) return 0;

    readFlash(eraseSectorBuffer, position, length);
    /* Equal data skips the flash work altogether but still moves the position. */
    if (memcmp(eraseSectorBuffer, writeSectorBuffer, length) != 0) {
        for (i = 0; i < length && onlyClears; i++) {
            /* A bit set in the new byte but clear in the old makes the OR differ. Old 0xF0 with
               new 0x30 gives 0xF0, so programming is enough; new 0x0F gives 0xFF and calls for an
               erase. */
            onlyClears = (writeSectorBuffer[i] | eraseSectorBuffer[i]) == eraseSectorBuffer[i];
        }
        if (onlyClears) {
            /* No erase is needed, and the rest of the sector is left alone. */
            if (!programRange(writeSectorBuffer, length, position)) return 0;
        } else if (length == r->sectorSize) {
            /* The piece lies inside one sector, so with this length it starts at sectorStart and
               there are no neighbours to save. */
            if (!eraseSector(sectorStart) || !programRange(writeSectorBuffer, length, position)) {
                return 0;
            }
        } else {
            /* Must come before the erase: this buffer then holds the only copy of the sector's
               other bytes. For 16 bytes at 1000 into a 256 KiB sector, before is 1000 and after is
               261128. */
            readFlash(eraseSectorBuffer, sectorStart, r->sectorSize);
            before = position - sectorStart;
            after = sectorStart + r->sectorSize - (position + length);
            if (!eraseSector(sectorStart) ||
                !programRange(eraseSectorBuffer, before, sectorStart) ||
                !programRange(eraseSectorBuffer + before + length, after, position + length) ||
                !programRange(writeSectorBuffer, length, position)) {
                return 0;
            }
        }
    }
    *ppos += length;
    /* Failures return before the position moves, so *ppos marks the end of the last piece written
       in full. */
    return 1;
}

/* Erases sector by sector and stops at the first failure, leaving the later sectors untouched.
   Sectors that already read as all ones are skipped, which saves time and wear. */
static int eraseDevice(void) {
    uint32_t region, sector, offset, i;
    const EraseRegion* r;
    int blank;

    for (region = 0; region < deviceInfo.regionCount; region++) {
        r = &deviceInfo.regionTable[region];
        for (sector = 0; sector < r->sectorCount; sector++) {
            offset = r->firstOffset + sector * r->sectorSize;
            readFlash(eraseSectorBuffer, offset, r->sectorSize);
            blank = 1;
            /* Stops at the first byte that is not 0xFF, so a used sector is usually recognised
               early. */
            for (i = 0; i < r->sectorSize && blank; i++) blank = eraseSectorBuffer[i] == 0xFF;
            if (!blank && !eraseSector(offset)) return 0;
        }
    }
    return 1;
}

static loff_t fl_seek(struct file* file, loff_t offset, int whence) {
    loff_t target;

    /* Bounding the offset first keeps the sums below far from overflow. The exact check on target
       follows. */
    if (offset < -(loff_t)deviceInfo.size * 2 || offset > (loff_t)deviceInfo.size * 2)
        return -EINVAL;
    switch (whence) {
        case 0:
            target = offset;
            break;
        case 1:
            target = file->f_pos + offset;
            break;
        case 2:
            target = deviceInfo.size + offset;
            break;
        default:
            return -EINVAL;
    }
    /* The position just past the last byte is allowed; reads and writes there transfer nothing. */
    if (target < 0 || target > deviceInfo.size) return -EINVAL;
    file->f_pos = target;
    return target;
}

/* The count cut at the end of the device. */
static size_t transferCount(loff_t position, size_t count) {
    if (position < 0 || position >= deviceInfo.size) return 0;
    /* With 2 bytes left, a request for 8 becomes 2. At the end the result is 0, which callers
       return as end of file. */
    if (count > (size_t)(deviceInfo.size - position)) count = (size_t)(deviceInfo.size - position);
    return count;
}

static ssize_t fl_read(struct file* file, char* buf, size_t count, loff_t* ppos) {
    size_t done = 0;
    size_t piece;

    (void)file;
    count = transferCount(*ppos, count);
    if (count == 0) return 0;
    if (verify_area(VERIFY_WRITE, buf, count) != 0) return -EFAULT;
    while (done < count) {
        /* Data passes through a buffer of one largest sector, so longer reads take several rounds. */
        piece = count - done < deviceInfo.largestSector ? count - done : deviceInfo.largestSector;
        readFlash(eraseSectorBuffer, (uint32_t)(*ppos + done), (uint32_t)piece);
        /* *ppos moves only after the loop, so a fault part-way reports no bytes and leaves the
           position alone. */
        if (copy_to_user(buf + done, eraseSectorBuffer, piece) != 0) return -EFAULT;
        done += piece;
    }
    *ppos += count;
    return (ssize_t)count;
}

/* Splits a write at sector boundaries, because writeSector handles one sector at a time.
   writeSector itself moves *ppos, so it must not be advanced again here. */
static ssize_t fl_write(struct file* file, const char* buf, size_t count, loff_t* ppos) {
    loff_t last;
    long next;
    size_t done = 0;
    size_t piece;

    (void)file;
    count = transferCount(*ppos, count);
    if (count == 0) return 0;
    if (verify_area(VERIFY_READ, buf, count) != 0) return -EFAULT;
    if (!crossesSector((uint32_t)*ppos, (uint32_t)count)) {
        return writeSector(buf, (uint32_t)count, ppos) ? (ssize_t)count : -EIO;
    }
    /* Fixed before the loop, since *ppos moves with each piece. */
    last = *ppos + (loff_t)count;
    while (done < count) {
        next = nextSectorStart((uint32_t)*ppos);
        /* For 20 bytes starting 10 before a boundary, next is the boundary and the piece is 10. In
           the second round next lies beyond last, so the remaining 10 go at once. */
        piece = next < 0 || next > last ? count - done : (size_t)(next - *ppos);
        /* The pieces written so far stay written: report them. */
        if (!writeSector(buf + done, (uint32_t)piece, ppos)) return done > 0 ? (ssize_t)done : -EIO;
        done += piece;
    }
    return (ssize_t)count;
}

static int fl_ioctl(struct inode* inode, struct file* file, unsigned int cmd, unsigned long arg) {
    uint32_t info[2];

    (void)inode;
    (void)file;
    /* Bits 8 to 15 must hold the driver's type and the low byte a known number. A command that
       passes may still match no case and get the same error. */
    if (((cmd >> 8) & 0xFF) != IOCTL_TYPE || (cmd & 0xFF) > IOCTL_LAST_NUMBER) return -EINVAL;
    switch (cmd) {
        case FL_IOCTL_ERASE:
            return eraseDevice() ? 0 : -EIO;
        case FL_IOCTL_GET_INFO:
            /* Two 32-bit words, address then size, in the order the caller reads them. */
            info[0] = (uint32_t)FLASH_PHYSICAL;
            info[1] = deviceInfo.size;
            if (verify_area(VERIFY_WRITE, (void*)(uintptr_t)arg, sizeof info) != 0 ||
                copy_to_user((void*)(uintptr_t)arg, info, sizeof info) != 0) {
                return -EFAULT;
            }
            return 0;
        default:
            return -EINVAL;
    }
}

static int fl_open(struct inode* inode, struct file* file) {
    (void)inode;
    (void)file;
    /* Nothing to ready: the mapping and buffers exist from module load to unload. */
    return exclusive_open(DRIVER_NAME, NULL);
}

static int fl_close(struct inode* inode, struct file* file) {
    (void)inode;
    (void)file;
    return exclusive_release();
}

/* No owner is named here; fl_open and fl_close keep the module's use count themselves. */
static struct file_operations fops = {
    .llseek = fl_seek,
    .read = fl_read,
    .write = fl_write,
    .ioctl = fl_ioctl,
    .open = fl_open,
    .release = fl_close,
};

/* Frees whatever has been obtained so far, so each failure in init_module can call it at any
   stage. Each pointer is cleared after its release, which makes a second call harmless. */
static void releaseResources(void) {
    if (deviceInfo.base != 0) {
        iounmap((void*)deviceInfo.base);
        deviceInfo.base = 0;
    }
    if (deviceInfo.regionTable != NULL) {
        kfree(deviceInfo.regionTable);
        deviceInfo.regionTable = NULL;
    }
    if (eraseSectorBuffer != NULL) {
        vfree(eraseSectorBuffer);
        eraseSectorBuffer = NULL;
    }
    if (writeSectorBuffer != NULL) {
        vfree(writeSectorBuffer);
        writeSectorBuffer = NULL;
    }
}

/* Maps a first window, asks the chips for their geometry and keeps it in deviceInfo. On failure it
   gives 0 and leaves what it obtained to the caller's releaseResources. */
static int queryDevice(void) {
    void* map;
    CfiInfo* info;

    /* Clearing first lets releaseResources tell what was obtained even if the next step fails. */
    memset(&deviceInfo, 0, sizeof deviceInfo);
    map = ioremap(FLASH_PHYSICAL, QUERY_MAP_SIZE);
    if (map == NULL) return 0;
    deviceInfo.base = (uintptr_t)map;
    deviceInfo.busWidth = BUS_WIDTH;
    info = cfi_createInfo(deviceInfo.base, BUS_WIDTH);
    if (info == NULL) return 0;
    /* The table changes owner here: only the info record is freed below, and releaseResources
       frees the table later. */
    deviceInfo.regionTable = info->regionTable;
    deviceInfo.size = info->size;
    deviceInfo.largestSector = info->largestSector;
    deviceInfo.chipWidth = info->chipWidth;
    deviceInfo.queryShift = info->queryShift;
    deviceInfo.interleave = info->interleave;
    deviceInfo.commandSet = info->commandSet;
    deviceInfo.regionCount = info->regionCount;
    kfree(info);
    return 1;
}

int init_module(void) {
    void* map;
    int result;

    if (!queryDevice()) {
        printk(KERN_INFO DRIVER_NAME ": cfi query failed!\n");
        releaseResources();
        return -1;
    }
    /* The program and erase sequences above belong to this one command set, so other chips are
       refused before any of them is sent. */
    if (deviceInfo.commandSet != SUPPORTED_COMMAND_SET) {
        printk(KERN_INFO DRIVER_NAME ": unsupported flash type!\n");
        releaseResources();
        return -1;
    }
    iounmap((void*)deviceInfo.base);
    /* Cleared at once, so that a failure of the next ioremap does not unmap the old window twice. */
    deviceInfo.base = 0;
    map = ioremap(FLASH_PHYSICAL, deviceInfo.size);
    if (map == NULL) {
        releaseResources();
        return -ENOMEM;
    }
    deviceInfo.base = (uintptr_t)map;
    deviceInfo.end = deviceInfo.base + deviceInfo.size;
    eraseSectorBuffer = vmalloc(deviceInfo.largestSector);
    /* Tried only when the first buffer exists, so one NULL test covers both. */
    writeSectorBuffer = eraseSectorBuffer != NULL ? vmalloc(deviceInfo.largestSector) : NULL;
    if (writeSectorBuffer == NULL) {
        releaseResources();
        return -ENOMEM;
    }
    /* Registered last: an open can arrive as soon as this succeeds, and by then the mapping and
       buffers must be there. */
    result = register_chrdev(FL_MAJOR, DRIVER_NAME, &fops);
    if (result < 0) {
        printk(KERN_INFO DRIVER_NAME ": failed to install %s!\n", DESCRIPTION);
        releaseResources();
        return result;
    }
    printk(KERN_INFO DRIVER_NAME ": %s V%d.%d successfully installed.\n", DESCRIPTION,
           VERSION_MAJOR, VERSION_MINOR);
    return 0;
}

void cleanup_module(void) {
    /* Unregistered first, so no new call can reach the buffers and mapping that are released next. */
    unregister_chrdev(FL_MAJOR, DRIVER_NAME);
    releaseResources();
    printk(KERN_INFO DRIVER_NAME ": %s successfully removed.\n", DESCRIPTION);
}
