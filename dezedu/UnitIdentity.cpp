#include "dezedu/UnitIdentity.h"

#include <atomic>

namespace {

std::atomic<const UnitIdentity*> current{nullptr};

}  // namespace

void UnitIdentity::install(const UnitIdentity* identity) { current.store(identity); }

UID UnitIdentity::systemUid() {
    const UnitIdentity* identity = current.load();
    return identity != nullptr ? identity->getSystemUid() : UID();
}
