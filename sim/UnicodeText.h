#pragma once

#include "dezedu/UnicodeString.h"

namespace sim {

// A protocol name from plain text, for tests.
inline UnicodeString unicodeText(const char* text) {
    UnicodeString s;
    s.assign(text);
    return s;
}

}  // namespace sim
