#pragma once

#include "foundation/Streams.h"

// Writes a firmware image into a device over a data link: the device's node,
// the image file and this unit's own identifier (8 wire bytes) in, one upgrade
// result code out. The codes are those the software upgrade reply carries.
class UpdateModule {
public:
    static constexpr int SUCCESS = 0;
    static constexpr int INVALID_DEVICE = 1;
    static constexpr int INVALID_PATHNAME = 2;
    static constexpr int INVALID_UID = 3;
    static constexpr int FAILED_TO_OPEN_UPDATE_FILE = 4;
    static constexpr int INVALID_UPDATE_FILE = 5;
    static constexpr int FAILED_TO_OPEN_DEVICE = 6;
    static constexpr int TRANSMISSION_FAILED = 7;
    static constexpr int UNKNOWN_ERROR = 8;

    virtual int update(const char* devicePath, const char* imagePath, const Ubyte* ownUid) = 0;

protected:
    ~UpdateModule() = default;
};
