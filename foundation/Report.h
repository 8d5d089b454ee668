#pragma once

#include "foundation/String.h"

class Throwable;

// Writes one line of the library's own diagnostics to standard output in a
// single write, whatever the debug switches say, and flushes it.
void reportLine(const String& line);

// Reports an exception that cannot be thrown on (from a destructor, say) and deletes it.
void reportAndDelete(Throwable* t);
