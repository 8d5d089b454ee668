/*
 * Prints the Configure family of messages and passes two of them on for handling. The print
 * operators let MessagePrint write the start of the line and add their own details when its info()
 * is true, turning codes into names through the tables here. ConfigureKel and ConfigureDebugKel go
 * to the current PresenceMessageHandling, whose result process returns.
 */
#include "dezedu/Configure.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/PresenceMessageHandling.h"
#include "dezedu/RouteNames.h"

namespace {

// The codes have gaps, so they are looked up as pairs rather than used as an index.
const char* purposeName(std::uint32_t purpose) {
    static const ValueName names[] = {
        {1, "NAME"}, {6, "SUN COUNTRY"}, {8, "UID"}, {9, "DATE TIME"}, {10, "ACTIVE TIME"}};
    return nameOf(names, purpose);
}

const char* layoutName(std::uint32_t layout) {
    static const char* const names[] = {
        "US",        "UNIX",      "FRENCH",     "DANISH",    "GERMAN",  "ITALIAN",
        "DUTCH",     "NORWEGIAN", "PORTUGUESE", "SPANISH",   "SWEDISH", "SWISS_F",
        "SWISS_GER", "UK",        "KOREAN",     "TAIWANESE", "JAPAN",   "CANADIAN",
        "HUGARIAN",  "CZECHIAN",  "RUSSIAN",    "LATVIAN",   "TURKISH"};
    constexpr std::uint32_t first = 33;
    const std::uint32_t count = sizeof(names) / sizeof(names[0]);
    // Layouts count from 33: 33 gives US and 55, the last of the 23 names, gives TURKISH. 32 and
    // 56 are outside and give an empty string.
    return layout >= first && layout - first < count ? names[layout - first] : "";
}

// The switch names that a ConfigureDebug print shows; higher ids print as numbers.
const char* const switchNames[] = {
    "NONE",       "CRITICAL_ERRORS", "DEZEDU_LEVEL1",   "DEZEDU_LEVEL2",    "BDTP_ERRORS",
    "BDTP_ALL",   "ROUTES",          "STATIC_DATABASE", "DYNAMIC_DATABASE", "ETHERNET",
    "PERIPHERAL", "OSD_LEVEL1",      "OSD_LEVEL2",      "OSD_LEVEL3",       "OSD_LEVEL4",
    "OSD_LEVEL5", "OSD_LEVEL6",      "OSD_LEVEL7"};

}  // namespace

int ConfigureKel::process() {
    return PresenceMessageHandling::current().process(*this);
}

int ConfigureDebugKel::process() {
    return PresenceMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const Configure& message) {
    MessagePrint print(os, " Configure       : ", message);
    if (print.info()) {
        os << " Info: Action[" << actionName(message.getAction()) << "] Purpose["
           << purposeName(message.getPurpose()) << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const ConfigureSun& message) {
    MessagePrint print(os, " ConfigureSun       : ", message);
    if (print.info()) {
        os << " Info: Action[" << actionName(message.getAction()) << "] SunCountryLayout["
           << layoutName(message.getLayout()) << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const ConfigureActiveTime& message) {
    MessagePrint print(os, " ConfigureActiveTime       : ", message);
    if (print.info()) {
        // The cast makes the time print as a number even if getTime returns a character-sized
        // type.
        os << " Info: Action[" << actionName(message.getAction()) << "] Time["
           << static_cast<unsigned>(message.getTime()) << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const ConfigureDebug& message) {
    MessagePrint print(os, " ConfigureDebug   : ", message);
    if (print.info()) {
        os << " Info: Action[" << actionName(message.getAction()) << "] DebugSwitch[";
        const std::uint32_t id = message.getSwitch();
        // The id is unsigned, so the upper bound is all that needs checking. With 18 names, 0
        // prints NONE, 17 prints OSD_LEVEL7 and 18 takes the other branch.
        if (id < sizeof(switchNames) / sizeof(switchNames[0])) {
            os << switchNames[id];
        } else {
            os << id;
        }
        os << "]";
    }
    return os;
}
