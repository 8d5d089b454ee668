/*
 * Writes records and deleted flags so that a slot's state can be told from its first bytes and its
 * flag byte. Each write opens its own session, and slotState() is the rule shared by saving and
 * loading.
 */
#include "store/RecordIo.h"

#include <cstdio>
#include <string>

#include "store/DatabaseLayout.h"

bool saveRecordBytes(FlashDatabase& flash, std::uint32_t address, const std::uint8_t* bytes,
                     std::size_t n, const char* op, const char* seekStep) {
    auto session = flash.open();
    if (!session) {
        std::perror((std::string(op) + " - open").c_str());
        return false;
    }
    // The record must be at least this long, or n - prefix would wrap to a huge length.
    const std::size_t prefix = flashdb::BLANK_PREFIX;
    std::uint8_t current[flashdb::BLANK_PREFIX];
    FlashSession::Step step;
    // Only the prefix was read, so offset 0 merely fills the argument; the Blank answer does not
    // depend on it. A failed read takes the other branch and writes the record whole.
    if (session->read(address, current, prefix) == FlashSession::Step::Done &&
        slotState(current, 0) == SlotState::Blank) {
        step = session->write(address + prefix, bytes + prefix, n - prefix);
        if (step == FlashSession::Step::Done) step = session->write(address, bytes, prefix);
    } else {
        step = session->write(address, bytes, n);
    }
    switch (step) {
        case FlashSession::Step::Done:
            return true;
        case FlashSession::Step::Seek:
            std::perror((std::string(op) + " - " + seekStep).c_str());
            return false;
        case FlashSession::Step::Transfer:
            break;
    }
    std::perror((std::string(op) + " - write").c_str());
    return false;
}

bool writeDeletedFlag(FlashDatabase& flash, std::uint32_t address) {
    auto session = flash.open();
    return session && session->write(address, &flashdb::DELETED, 1) == FlashSession::Step::Done;
}

SlotState slotState(const std::uint8_t* slot, std::size_t deletedOffset) {
    bool blank = true;
    for (std::size_t i = 0; i < flashdb::BLANK_PREFIX; ++i) blank = blank && slot[i] == 0xFF;
    // Blank has to be tested before the flag: an erased slot's flag byte is 0xFF as well and would
    // otherwise pass for live.
    if (blank) return SlotState::Blank;
    return slot[deletedOffset] == flashdb::LIVE ? SlotState::Live : SlotState::Deleted;
}
