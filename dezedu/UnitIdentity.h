#pragma once

#include "dezedu/UID.h"

// The unit's own identity as the messages need it: the source UID of every
// message the unit builds with a destination alone. The application object
// installs itself at start-up; until then the empty UID is used.
class UnitIdentity {
public:
    virtual ~UnitIdentity() = default;
    virtual UID getSystemUid() const = 0;

    // nullptr uninstalls. The identity must outlive every message built.
    static void install(const UnitIdentity* identity);
    // The installed identity's UID at this moment, or the empty UID.
    static UID systemUid();
};
