#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "diag/Debug.h"

// Writes one line (a line end is added) to standard output in a single write,
// so lines of different threads never interleave.
void writeLogLine(const std::string& line);

// One diagnostic line, collected while the expression runs and written when it
// ends: DebugLog(Debug::ROUTES) << "RouteHandler::add " << route;
// Nothing is formatted when the switch is off, and no stream is even made:
// making one costs a locale and its facets, on every poll of a link.
class DebugLog {
public:
    // For the lines written whatever the switches say.
    static constexpr struct AlwaysTag {
    } ALWAYS{};

    explicit DebugLog(int debugSwitch) {
        if (Debug::instance().isSet(debugSwitch)) text_.emplace();
    }
    explicit DebugLog(AlwaysTag) : text_(std::in_place) {}
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;
    ~DebugLog() {
        if (text_) writeLogLine(text_->str());
    }

    template <class T>
    DebugLog& operator<<(const T& value) {
        if (text_) *text_ << value;
        return *this;
    }
    DebugLog& operator<<(std::ostream& (*manip)(std::ostream&)) {
        if (text_) *text_ << manip;
        return *this;
    }

private:
    std::optional<std::ostringstream> text_;
};
