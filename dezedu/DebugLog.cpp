/*
 * Writes a line and its newline in one call, then flushes stdout.
 */
#include "dezedu/DebugLog.h"

#include <cstdio>

void writeLogLine(const std::string& line) {
    std::string out = line;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}
