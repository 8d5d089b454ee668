/*
 * Turns priority and access right values into text for printing. The priorities are single values,
 * not ranges: 15 is "ADMIN", while 14 has no row.
 */
#include "dezedu/DatabaseNames.h"

#include "dezedu/MessagePrint.h"

const char* priorityName(std::uint32_t priority) {
    static const ValueName names[] = {{1, "USER"}, {15, "ADMIN"}, {255, "SUPERUSER"}};
    return nameOf(names, priority);
}

const char* accessRightName(std::uint32_t right) {
    static const ValueName names[] = {
        {0, "NONE"}, {1, "VIEW"}, {2, "NORMAL"}, {3, "POWER"}, {4, "PREEMTIVE "}};
    return nameOf(names, right);
}
