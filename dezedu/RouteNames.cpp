/*
 * Turns the codes of route, pod and CIP messages into text for printing. Each function keeps its
 * own static table of value and name pairs and lets nameOf() search it, so the codes may have gaps
 * and a new one needs just a new pair.
 */
#include "dezedu/RouteNames.h"

#include "dezedu/MessagePrint.h"

const char* accessModeName(std::uint32_t mode) {
    static const ValueName names[] = {{0, "NONE"}, {1, "SHARED"}, {2, "PRIVATE"}, {3, "BIOS"}};
    return nameOf(names, mode);
}

const char* refuseReasonName(std::uint32_t reason) {
    // Codes 0 and 4 have no entry and so get the empty name.
    static const ValueName names[] = {{1, "PRIVATE REFUSED"},  {2, "SHARED REFUSED"},
                                      {3, "UNSUPPORTED MODE"}, {5, "PATH NOT AVAILABLE"},
                                      {6, "PATH IS BUSY"},     {7, "KEL BUSY"},
                                      {8, "BIOS_REFUSED"}};
    return nameOf(names, reason);
}

const char* podPurposeName(std::uint32_t purpose) {
    // The granted codes are the active ones plus 16: 1 becomes 17 and 2 becomes 18.
    static const ValueName names[] = {{0, "NO ACTIVE USER"}, {1, "PORT1 ACTIVE"},
                                      {2, "PORT2 ACTIVE"},   {17, "GRANTED PORT1"},
                                      {18, "GRANTED PORT2"}, {153, "MATING CALL"}};
    return nameOf(names, purpose);
}

const char* cipPortName(std::uint32_t port) {
    static const ValueName names[] = {{0, "None"}, {1, "Port1"}, {2, "Port2"}, {255, "NoChange"}};
    return nameOf(names, port);
}

const char* actionName(std::uint32_t action) {
    static const ValueName names[] = {{0, "SET"}, {1, "GET"}, {2, "RESPONSE"}};
    return nameOf(names, action);
}
