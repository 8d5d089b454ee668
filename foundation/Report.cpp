/*
 * Writes diagnostics to standard output, joining the line feed to the text first so that one
 * fwrite carries both.
 */
#include "foundation/Report.h"

#include <cstdio>
#include <memory>

#include "foundation/Throwable.h"

void reportLine(const String& line) {
    const String text = line + "\n";
    const std::unique_ptr<char[]> chars(text.toCharArray());
    std::fwrite(chars.get(), 1, static_cast<std::size_t>(text.length()), stdout);
    std::fflush(stdout);
}

void reportAndDelete(Throwable* t) {
    // Owned before reporting, so t is deleted even if reporting throws.
    const std::unique_ptr<Throwable> owned(t);
    reportLine(t->toString());
}
