/*
 * The CFI query module's exports: the geometry of a memory-mapped bank of CFI
 * flash chips.
 */
#ifndef KEL_CFI_H
#define KEL_CFI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One erase-block region; regions follow each other from offset 0. */
typedef struct EraseRegion {
    uint32_t firstOffset;
    uint32_t lastOffset;
    uint32_t sectorSize; /* bytes, all chips together */
    uint32_t sectorCount;
} EraseRegion;

typedef struct CfiInfo {
    EraseRegion* regionTable; /* owned by the record */
    uintptr_t base;           /* the mapped base address */
    uintptr_t end;            /* base + size */
    uint32_t size;            /* bytes, all chips together */
    uint32_t busWidth;        /* bits */
    uint32_t chipWidth;       /* bits */
    uint32_t queryShift;      /* CFI address a is read at byte offset a << queryShift */
    uint32_t interleave;      /* number of chips >> 1 */
    uint32_t commandSet;
    uint32_t regionCount;
    uint32_t largestSector;
} CfiInfo;

/* Runs the CFI query on the bank mapped at base; null on failure. */
CfiInfo* cfi_createInfo(uintptr_t base, uint32_t busWidth);
/* Frees the region table and the record; null is ignored. */
void cfi_disposeInfo(CfiInfo* info);

#ifdef __cplusplus
}
#endif

#endif
