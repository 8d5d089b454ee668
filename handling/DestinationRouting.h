#pragma once

#include "dezedu/UID.h"
#include "handling/ReceivedPacket.h"

// Where an addressed message goes, by the device type of its destination:
// handled on this unit, forwarded unchanged towards the device, or dropped.
// True when the message is to be handled here; it may also have been
// forwarded (a message for this unit from a user station is copied to the
// management software). Reads the core's tables: called with the core lock held.
bool routeByDestination(const ReceivedPacket& packet, const UID& destination, const UID& source);
