#pragma once

#include "foundation/Streams.h"

// A running checksum over bytes fed in pieces.
class Checksum {
public:
    Checksum() = default;
    virtual ~Checksum() = default;
    // A count of 0 or less changes nothing.
    virtual void update(const Ubyte* bytes, int count) = 0;
    virtual void reset() = 0;
    virtual int getValue() const = 0;

protected:
    Checksum(const Checksum&) = default;
    Checksum& operator=(const Checksum&) = default;
};
