#pragma once

#include <array>
#include <cstdint>

#include "dezedu/UnicodeString.h"
#include "store/DatabaseLayout.h"
#include "store/FlashDatabase.h"

// One user account in its 90-byte slot of the user area.
class UserRecord {
public:
    using Bytes = std::array<std::uint8_t, flashdb::USER_AREA.slotSize>;

    enum Priority { USER = 1, ADMIN = 15, SUPERUSER = 255 };

    UserRecord(unsigned userId, const UnicodeString& userName, const UnicodeString& password,
               unsigned priority, std::uint32_t flashAddress);
    // A live slot's bytes read at `flashAddress`.
    UserRecord(const Bytes& bytes, std::uint32_t flashAddress);

    // The slot's bytes: id and priority cut to their widths, always live.
    Bytes toBytes() const;
    // 1 when the whole record was written at its slot, else 0.
    int saveToFlash(FlashDatabase& flash) const;
    // Marks the record deleted in memory, then writes the flag; 1 when written.
    int setDeletedFlag(FlashDatabase& flash);

    std::uint32_t getFlashAddress() const { return flashAddress_; }
    unsigned getUserId() const { return userId_; }
    unsigned getPriority() const { return priority_; }
    UnicodeString getUserName() const { return userName_; }
    UnicodeString getPassword() const { return password_; }
    bool isDeleted() const { return deleted_ != 0; }

private:
    int deleted_ = 0;
    unsigned userId_;
    UnicodeString userName_;
    UnicodeString password_;
    unsigned priority_;
    std::uint32_t flashAddress_;
};
