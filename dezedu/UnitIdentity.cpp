/*
 * Answers the static identity queries from whichever identity is installed at the moment of the
 * call. Without one, systemInfo still fills the whole block, so no old caller bytes remain.
 */
#include "dezedu/UnitIdentity.h"

#include <algorithm>

UID UnitIdentity::systemUid() {
    const UnitIdentity* identity = installed();
    return identity != nullptr ? identity->getSystemUid() : UID();
}

UnicodeString UnitIdentity::systemName() {
    const UnitIdentity* identity = installed();
    return identity != nullptr ? identity->getSystemName() : UnicodeString();
}

void UnitIdentity::systemInfo(std::uint8_t* out) {
    const UnitIdentity* identity = installed();
    if (identity != nullptr) {
        identity->getSystemInfo(out);
    } else {
        std::fill(out, out + SYSTEM_INFO_SIZE, 0);
    }
}
