#pragma once

#include "foundation/BufferedStreams.h"
#include "foundation/PrintStream.h"

// The library's standard streams over descriptors 0, 1 and 2, built before
// the program's entry point (after FileDescriptor's in, out and err, in one
// place so the order holds) and never closing the descriptors. Bytes written
// to out or err without a following flush or line feed may be lost at exit.
class StandardStreams {
public:
    static BufferedInputStream in;
    static PrintStream out;
    static PrintStream err;
};
