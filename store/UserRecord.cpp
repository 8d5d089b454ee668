/*
 * Converts a user account between its fields and its slot bytes, and writes it to the slot address
 * it was built with. A record does not move: a change of slot means a new record.
 */
#include "store/UserRecord.h"

#include "diag/DebugLog.h"
#include "store/RecordIo.h"

using namespace flashdb;

UserRecord::UserRecord(unsigned userId, const UnicodeString& userName,
                       const UnicodeString& password, unsigned priority, std::uint32_t flashAddress)
    : userId_(userId),
      userName_(userName),
      password_(password),
      priority_(priority),
      flashAddress_(flashAddress) {}

UserRecord::UserRecord(const Bytes& bytes, std::uint32_t flashAddress)
    : userId_(readId(&bytes[USER_ID])),
      userName_(&bytes[USER_NAME]),
      password_(&bytes[USER_PASSWORD]),
      priority_(bytes[USER_PRIORITY]),
      flashAddress_(flashAddress) {}

UserRecord::Bytes UserRecord::toBytes() const {
    Bytes bytes;
    // The fill also sets the deleted flag byte to its live value, so saving a record makes its
    // slot live.
    bytes.fill(0xFF);
    writeId(&bytes[USER_ID], userId_);
    userName_.getBytes(&bytes[USER_NAME]);
    password_.getBytes(&bytes[USER_PASSWORD]);
    // Only the low byte is stored: a priority of 300 would come back as 44 after a load, while
    // this object still says 300.
    bytes[USER_PRIORITY] = static_cast<std::uint8_t>(priority_);
    return bytes;
}

int UserRecord::saveToFlash(FlashDatabase& flash) const {
    Bytes bytes = toBytes();
    return saveRecordBytes(flash, flashAddress_, bytes.data(), bytes.size(),
                           "UserRecord::saveToFlash", "lseek1")
               ? 1
               : 0;
}

int UserRecord::setDeletedFlag(FlashDatabase& flash) {
    // This stays set even if the write fails, so the return value, not isDeleted(), tells whether
    // the flash was changed.
    deleted_ = 1;
    if (!writeDeletedFlag(flash, flashAddress_ + USER_AREA.deletedOffset)) return 0;
    DebugLog(Debug::STATIC_DATABASE) << "UserRecord::setDeletedFlag  -  successful";
    return 1;
}
