#pragma once

#include <array>
#include <cstdint>

#include "dezedu/UID.h"
#include "store/DatabaseLayout.h"
#include "store/FlashDatabase.h"

// One user's right to one computer in its 24-byte slot of the permissions area.
class PermissionsRecord {
public:
    using Bytes = std::array<std::uint8_t, flashdb::PERMISSIONS_AREA.slotSize>;

    enum Rights { NONE = 0, VIEW = 1, NORMAL = 2, POWER = 3, PREEMTIVE = 4 };

    PermissionsRecord(unsigned permissionsId, unsigned userId, const UID& server, unsigned rights,
                      unsigned reserved, std::uint32_t flashAddress);
    // A live slot's bytes read at `flashAddress`.
    PermissionsRecord(const Bytes& bytes, std::uint32_t flashAddress);

    Bytes toBytes() const;
    int saveToFlash(FlashDatabase& flash) const;
    int setDeletedFlag(FlashDatabase& flash);

    std::uint32_t getFlashAddress() const { return flashAddress_; }
    unsigned getPermissionsId() const { return permissionsId_; }
    unsigned getUserId() const { return userId_; }
    unsigned getRights() const { return rights_; }
    unsigned getReserved() const { return reserved_; }
    UID getServerUid() const { return server_; }
    bool isDeleted() const { return deleted_ != 0; }

private:
    int deleted_ = 0;
    unsigned permissionsId_;
    unsigned userId_;
    UID server_;
    unsigned rights_;
    unsigned reserved_;
    std::uint32_t flashAddress_;
};

// The name of a right ("NONE" to "PREEMTIVE"), empty for other values.
const char* rightsName(unsigned rights);
