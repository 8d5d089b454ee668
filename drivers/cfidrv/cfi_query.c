/*
 * cfi: the Common Flash Interface query of a memory-mapped flash bank, for
 * the flash driver. The chips answer in the least significant byte lane of
 * each bus word; the bus is big-endian.
 */
#include "cfi.h"
#include "kernel_services.h"

#define DRIVER_NAME "cfi"
#define DESCRIPTION "common flash interface support module"
#define VERSION_MAJOR 3
#define VERSION_MINOR 0

#define CMD_QUERY 0x98
#define CMD_READ_ARRAY 0xFF
/* From here on the values are CFI addresses, which must be shifted by QueryBus.shift to become
   byte offsets. */
#define QUERY_ENTRY 0x55
#define QUERY_MARKER 0x10
#define COMMAND_SET 0x13
#define SIZE_EXPONENT 0x27
#define REGION_COUNT 0x2C
#define REGION_TABLE 0x2D

/* How the bank is wired to the bus. An 8, 16 or 32-bit bus has 1, 2 or 4 bytes a word and a shift
   of 0, 1 or 2. */
struct QueryBus {
    uintptr_t base;
    uint32_t bytesPerWord;
    uint32_t shift;
};

/* Writes the byte into every lane of the bus word at offset. */
static void writeAllLanes(const struct QueryBus* bus, uint32_t offset, uint8_t value) {
    volatile void* addr = (volatile void*)(bus->base + offset);
    switch (bus->bytesPerWord) {
        case 1:
            out_8(addr, value);
            break;
        case 2:
            /* The multiplication repeats the byte: 0x98 becomes 0x9898 here and 0x98989898 on a
               32-bit bus. */
            out_be16(addr, (uint16_t)(value * 0x0101u));
            break;
        default:
            out_be32(addr, value * 0x01010101u);
            break;
    }
}

/* Lane 0 is the lowest byte address of the word. On a 32-bit bus, CFI address 0x10 in lane 3 is
   read at offset 0x40 + 3. */
static uint8_t laneByte(const struct QueryBus* bus, uint32_t address, uint32_t lane) {
    return in_8((const volatile void*)(bus->base + (address << bus->shift) + lane));
}

/* A CFI byte, from the least significant lane. */
static uint32_t cfiByte(const struct QueryBus* bus, uint32_t address) {
    return laneByte(bus, address, bus->bytesPerWord - 1);
}

/* A 16-bit CFI value, low half first. */
static uint32_t cfiWord(const struct QueryBus* bus, uint32_t address) {
    return cfiByte(bus, address) | cfiByte(bus, address + 1) << 8;
}

/* The number of lanes that answer "QRY"; -1 when a lane answers anything else. */
static int countChips(const struct QueryBus* bus) {
    uint32_t lane;
    int chips = 0;
    uint8_t q, r, y;

    for (lane = 0; lane < bus->bytesPerWord; lane++) {
        q = laneByte(bus, QUERY_MARKER, lane);
        r = laneByte(bus, QUERY_MARKER + 1, lane);
        y = laneByte(bus, QUERY_MARKER + 2, lane);
        /* A lane without an answer must read 0 three times. Two 16-bit chips on a 32-bit bus show
           0, Q, 0, Q and count as 2. */
        if (q == 'Q' && r == 'R' && y == 'Y') {
            chips++;
        } else if (q != 0 || r != 0 || y != 0) {
            return -1;
        }
    }
    return chips;
}

/* Fills the region table; 0 when the regions do not describe the device
 * exactly, as no real device can. */
static int readRegions(const struct QueryBus* bus, CfiInfo* info, EraseRegion* regions) {
    uint32_t i, count, z, sectorSize, total = 0;

    for (i = 0; i < info->regionCount; i++) {
        /* Each region takes four bytes: the sector count less one, then the sector size in units
           of 256 bytes, where 0 stands for 128 bytes. Bytes 3F 00 00 01 mean 64 sectors of 65536
           bytes per chip. */
        count = cfiWord(bus, REGION_TABLE + 4 * i) + 1;
        z = cfiWord(bus, REGION_TABLE + 4 * i + 2);
        /* For 1, 2 or 4 chips interleave is 0, 1 or 2, so the shift multiplies by the number of
           chips. */
        sectorSize = (z == 0 ? 128 : z * 256) << info->interleave;
        /* Dividing avoids a product that could wrap in 32 bits. The check also keeps total within
           size, so the subtraction cannot go below zero. */
        if (count > (info->size - total) / sectorSize) return 0;
        regions[i].firstOffset = total;
        regions[i].sectorSize = sectorSize;
        regions[i].sectorCount = count;
        total += sectorSize * count;
        regions[i].lastOffset = total - 1;
        if (sectorSize > info->largestSector) info->largestSector = sectorSize;
    }
    return total == info->size;
}

/* Reads the geometry while the chips are still in query mode, so it must run between the two
   commands of cfi_createInfo. Every failure frees what was allocated so far and returns null; on
   success the caller owns the record. chips must be above 0, as it is a divisor. */
static CfiInfo* describe(const struct QueryBus* bus, uint32_t busWidth, int chips) {
    CfiInfo* info;
    EraseRegion* regions;
    uint32_t exponent;

    info = kmalloc(sizeof *info, GFP_KERNEL);
    if (info == NULL) {
        printk(KERN_INFO DRIVER_NAME ": cfi_createInfo: out of memory!\n");
        return NULL;
    }
    /* readRegions relies on largestSector starting at 0. */
    memset(info, 0, sizeof *info);
    info->chipWidth = busWidth / (uint32_t)chips;
    info->interleave = (uint32_t)chips >> 1;
    info->base = bus->base;
    info->busWidth = busWidth;
    info->queryShift = bus->shift;
    info->commandSet = cfiWord(bus, COMMAND_SET);
    exponent = cfiByte(bus, SIZE_EXPONENT);
    info->regionCount = cfiByte(bus, REGION_COUNT);
    /* The whole bank must be addressable in 32 bits and have regions. */
    if (exponent + info->interleave > 31 || info->regionCount == 0) {
        printk(KERN_INFO DRIVER_NAME ": cfi_createInfo: query failed!\n");
        kfree(info);
        return NULL;
    }
    /* An exponent of 23 with two chips gives 8 MiB << 1, or 16 MiB. The check above keeps the
       result within 32 bits. */
    info->size = (1u << exponent) << info->interleave;
    info->end = info->base + info->size;
    regions = kmalloc(info->regionCount * sizeof *regions, GFP_KERNEL);
    if (regions == NULL) {
        printk(KERN_INFO DRIVER_NAME ": cfi_createInfo: out of memory!\n");
        kfree(info);
        return NULL;
    }
    if (!readRegions(bus, info, regions)) {
        printk(KERN_INFO DRIVER_NAME ": cfi_createInfo: query failed!\n");
        kfree(regions);
        kfree(info);
        return NULL;
    }
    info->regionTable = regions;
    return info;
}

/* Puts the bank into query mode, counts the chips, reads their description and switches back to
   reading the array. In between, the flash does not return its stored contents, so nothing else
   may read the bank meanwhile. */
CfiInfo* cfi_createInfo(uintptr_t base, uint32_t busWidth) {
    struct QueryBus bus;
    CfiInfo* info = NULL;
    int chips;

    if (busWidth != 8 && busWidth != 16 && busWidth != 32) {
        printk(KERN_INFO DRIVER_NAME ": cfi_createInfo: unsupported bus bit width!\n");
        return NULL;
    }
    bus.base = base;
    bus.bytesPerWord = busWidth / 8;
    bus.shift = busWidth >> 4;
    writeAllLanes(&bus, QUERY_ENTRY << bus.shift, CMD_QUERY);
    chips = countChips(&bus);
    /* 0 means that no lane answered, -1 that one answered with something other than the marker. */
    if (chips <= 0) {
        printk(KERN_INFO DRIVER_NAME ": cfi_createInfo: query failed!\n");
    } else {
        info = describe(&bus, busWidth, chips);
    }
    /* Sent after a failed query too, or the chips could stay in query mode. */
    writeAllLanes(&bus, 0, CMD_READ_ARRAY);
    return info;
}

void cfi_disposeInfo(CfiInfo* info) {
    if (info == NULL) return;
    if (info->regionTable != NULL) {
        kfree(info->regionTable);
        info->regionTable = NULL;
    }
    kfree(info);
}

EXPORT_SYMBOL(cfi_createInfo);
EXPORT_SYMBOL(cfi_disposeInfo);

/* Loading touches no flash; the bank is first accessed when another module calls cfi_createInfo. */
int init_module(void) {
    printk(KERN_INFO DRIVER_NAME ": %s V%d.%d successfully installed.\n", DESCRIPTION,
           VERSION_MAJOR, VERSION_MINOR);
    return 0;
}

void cleanup_module(void) {
    printk(KERN_INFO DRIVER_NAME ": %s successfully removed.\n", DESCRIPTION);
}
