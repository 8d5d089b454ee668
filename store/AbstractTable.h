#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "store/DatabaseLayout.h"
#include "store/FlashDatabase.h"
#include "store/RecordIo.h"

// One area of fixed-size record slots: where the next record is appended, and
// the slots of deleted records that may be reused.
class AbstractTable {
public:
    virtual ~AbstractTable() = default;

    std::uint32_t getStartAddress() const { return startAddress_; }
    std::uint32_t getEndAddress() const { return endAddress_; }
    // Slots whose records are deleted, in the order they became free.
    const std::vector<std::uint32_t>& getFreeSlots() const { return freeSlots_; }
    // Whether the last load read the area up to its end (a blank slot or its
    // last slot), or the area was emptied since. Only then do the end address
    // and the free slots tell which slots hold no live record.
    bool isLoaded() const { return loaded_; }

protected:
    AbstractTable(FlashDatabase& flash, const flashdb::Area& area);

    // A slot for a new record: the end address while the area has room, else
    // the slot freed last. An end slot that is not blank in every byte (a save
    // there failed or was cut short) is marked deleted and freed, and the next
    // one is taken: writing over it would raise bits, which the driver does by
    // erasing the whole sector around it. One that cannot be read or marked is
    // taken as it is.
    struct Slot {
        std::uint32_t address;
        bool atEnd;
    };
    std::optional<Slot> takeSlot();
    // Gives a slot back, as it was before takeSlot.
    void giveBack(const Slot& slot);
    // Gives back a slot whose save failed, its deleted flag written first so
    // that a record written only in part is never read as live at the next start.
    void withdraw(const Slot& slot);
    void freeSlot(std::uint32_t address) { freeSlots_.push_back(address); }
    bool hasRoom() const { return area_.fits(endAddress_) || !freeSlots_.empty(); }
    // The state of an erased area: empty and loaded.
    void reset();

    // Reads the area's slots from its start through one open of the flash, in
    // blocks of whole slots of up to 64 KB, handing each slot to onSlot, until
    // a blank slot, a read failure (the system error after "<fetchOp> -
    // open", "- lseek" or "- read"; the slots of the blocks read before stay
    // loaded) or the area's last slot. Deleted slots join the free slots; the
    // end address becomes where the reading stopped. The area counts as
    // loaded unless a failure stopped the reading.
    using SlotVisitor = std::function<void(SlotState, const std::uint8_t*, std::uint32_t)>;
    void scan(const char* fetchOp, const SlotVisitor& onSlot);

    FlashDatabase& flash_;
    const flashdb::Area area_;

private:
    // Whether every byte of the slot reads 0xFF; true when it cannot be read.
    bool blankOrUnread(std::uint32_t address);
    // Marks the slot deleted (its flag, then a first byte that is no longer
    // 0xFF, so that the slot no longer reads blank); true when both were written.
    bool retire(std::uint32_t address);

    std::uint32_t startAddress_;
    std::uint32_t endAddress_;
    std::vector<std::uint32_t> freeSlots_;
    bool loaded_ = false;
};

// The first id from `next` on (wrapping within the ids flash can hold) that
// `taken` refuses; none when every id is taken.
std::optional<unsigned> freeId(unsigned next, const std::function<bool(unsigned)>& taken);
