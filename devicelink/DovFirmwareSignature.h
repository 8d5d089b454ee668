#pragma once

#include "foundation/Streams.h"
#include "foundation/String.h"

// The 60-byte signature record of a DOV firmware image, at offset 512 of the
// file: the magic number 0x12345678 least significant byte first (bytes 0-3),
// the maker's logo word padded in bytes 12-19, and the device type in bytes
// 20-27, which must begin with the product prefix. The rest is not examined.
// The logo word and the prefix are constants of the build.
class DovFirmwareSignature : public Object {
public:
    static constexpr int LENGTH = 60;
    static constexpr int OFFSET = 512;
    static constexpr int MAGIC = 0x12345678;
    static constexpr int LOGO_OFFSET = 12;
    static constexpr int DEVICE_TYPE_OFFSET = 20;
    static constexpr int FIELD_LENGTH = 8;

    // The build's logo word (at most 8 characters) and product prefix (3).
    static const String& logo();
    static const String& productPrefix();

    // One read of 60 bytes, then the checks; IoException for the first that fails.
    void readFrom(InputStream& in);

private:
    Ubyte record_[LENGTH] = {};
};
