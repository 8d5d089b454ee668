#pragma once

#include <cstdint>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// Start-up's traces under DISCOVERY, each written as one entry.
// The banner with the unit's name and UID.
void printIdentityBanner(const UnicodeString& name, const UID& uid);
// The system information block in words: port counts, revisions, the
// interface's address, mask and hardware address; then the closing line.
void printSystemInfoSummary(const std::uint8_t* block);
