#pragma once

#include <sstream>
#include <string>

#include "diag/Debug.h"

// Writes one line (a line end is added) to standard output in a single write,
// so lines of different threads never interleave.
void writeLogLine(const std::string& line);

// One diagnostic line, collected while the expression runs and written when it
// ends: DebugLog(Debug::ROUTES) << "RouteHandler::add " << route;
// Nothing is formatted when the switch is off.
class DebugLog {
public:
    // For the lines written whatever the switches say.
    static constexpr struct AlwaysTag {
    } ALWAYS{};

    explicit DebugLog(int debugSwitch) : enabled_(Debug::instance().isSet(debugSwitch)) {}
    explicit DebugLog(AlwaysTag) : enabled_(true) {}
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;
    ~DebugLog() {
        if (enabled_) writeLogLine(text_.str());
    }

    template <class T>
    DebugLog& operator<<(const T& value) {
        if (enabled_) text_ << value;
        return *this;
    }
    DebugLog& operator<<(std::ostream& (*manip)(std::ostream&)) {
        if (enabled_) text_ << manip;
        return *this;
    }

private:
    bool enabled_;
    std::ostringstream text_;
};
