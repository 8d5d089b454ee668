#pragma once

#include <cstdint>

#include "dezedu/Installable.h"
#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// Who the unit is, as the messages it builds say: its own UID (the source of
// every addressed message), its name and its system information block.
// Start-up installs the unit's record; tests install their own. Without one
// the UID and the name are empty and the block is zeros.
class UnitIdentity : public Installable<UnitIdentity> {
public:
    static constexpr int SYSTEM_INFO_SIZE = 80;

    virtual ~UnitIdentity() = default;
    virtual UID getSystemUid() const = 0;
    virtual UnicodeString getSystemName() const = 0;
    // Copies the SYSTEM_INFO_SIZE bytes of the block to `out`.
    virtual void getSystemInfo(std::uint8_t* out) const = 0;

    // The installed identity's answers, or the empty ones without it.
    static UID systemUid();
    static UnicodeString systemName();
    static void systemInfo(std::uint8_t* out);
};
