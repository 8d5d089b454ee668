/*
 * Provides the fallback upgrade handler, which ignores its message's content entirely.
 */
#include "dezedu/UpgradeMessageHandling.h"

int UpgradeMessageHandling::process(const SoftwareUpgradeKel&) {
    return 1;
}
