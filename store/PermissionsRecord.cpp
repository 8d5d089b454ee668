/*
 * Converts one permissions record between its fields and its 24-byte slot image, and writes that
 * image or just its deleted flag to the record's own flash address. The address is fixed at
 * construction, so a record never moves to another slot.
 */
#include "store/PermissionsRecord.h"

#include "store/RecordIo.h"

using namespace flashdb;

PermissionsRecord::PermissionsRecord(unsigned permissionsId, unsigned userId, const UID& server,
                                     unsigned rights, unsigned reserved, std::uint32_t flashAddress)
    : permissionsId_(permissionsId),
      userId_(userId),
      server_(server),
      rights_(rights),
      reserved_(reserved),
      flashAddress_(flashAddress) {}

PermissionsRecord::PermissionsRecord(const Bytes& bytes, std::uint32_t flashAddress)
    : permissionsId_(readId(&bytes[PERMISSIONS_ID])),
      userId_(readId(&bytes[PERMISSIONS_USER_ID])),
      server_(&bytes[PERMISSIONS_SERVER]),
      rights_(bytes[PERMISSIONS_RIGHTS]),
      reserved_(bytes[PERMISSIONS_RESERVED]),
      flashAddress_(flashAddress) {}

PermissionsRecord::Bytes PermissionsRecord::toBytes() const {
    Bytes bytes;
    // The fill supplies what no field sets: the bytes from 14 on, including the deleted flag at
    // 23, which as 0xFF means live. A saved record is therefore live without a separate write.
    bytes.fill(0xFF);
    writeId(&bytes[PERMISSIONS_ID], permissionsId_);
    writeId(&bytes[PERMISSIONS_USER_ID], userId_);
    server_.getBytes(&bytes[PERMISSIONS_SERVER]);
    bytes[PERMISSIONS_RIGHTS] = static_cast<std::uint8_t>(rights_);
    bytes[PERMISSIONS_RESERVED] = static_cast<std::uint8_t>(reserved_);
    return bytes;
}

int PermissionsRecord::saveToFlash(FlashDatabase& flash) const {
    Bytes bytes = toBytes();
    return saveRecordBytes(flash, flashAddress_, bytes.data(), bytes.size(),
                           "PermissionsRecord::saveToFlash", "lseek")
               ? 1
               : 0;
}

int PermissionsRecord::setDeletedFlag(FlashDatabase& flash) {
    deleted_ = 1;
    return writeDeletedFlag(flash, flashAddress_ + PERMISSIONS_AREA.deletedOffset) ? 1 : 0;
}

// Other values give an empty string rather than null, so the result can go straight into a log
// stream.
const char* rightsName(unsigned rights) {
    static const char* const names[] = {"NONE", "VIEW", "NORMAL", "POWER", "PREEMTIVE"};
    return rights < 5 ? names[rights] : "";
}
