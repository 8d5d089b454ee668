#include "diag/DebugLog.h"

#include <cstdio>

#include "platform/Cancellation.h"

// The write is a cancellation point, and a line is mostly written from a
// destructor: a thread cancelled inside it would be unwound out of that
// destructor, which ends the whole program. So a cancel request waits for the
// thread's next cancellation point.
void writeLogLine(const std::string& line) {
    std::string out = line;
    out += '\n';
    const platform::NoCancellation whileWriting;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}
