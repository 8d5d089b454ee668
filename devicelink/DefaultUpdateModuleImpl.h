#pragma once

#include <memory>

#include "devicelink/DezeduSocket.h"
#include "devicelink/HalvernUid.h"
#include "devicelink/UpdateModule.h"
#include "foundation/File.h"
#include "foundation/FileStreams.h"

// One run of the update module. Each step sets the result code it would give
// if it failed (`stage`), throws on failure and sets 0 again when it
// succeeds; update turns whatever was thrown into that code, 8 between the
// steps.
class DefaultUpdateModuleImpl : public UpdateModule, public Object {
public:
    static constexpr int CHECKSUM_BLOCK = 1024;

    int update(const char* devicePath, const char* imagePath, const Ubyte* ownUid) override;

    // A device node: not missing, not a regular file, not a directory.
    void checkDeviceName(const char* devicePath);
    // An existing regular file.
    void checkUpdateFileName(const char* imagePath);
    // Eight well-formed identifier bytes of a KEL.
    void readSourceUid(const Ubyte* bytes, HalvernUid& uid);
    void checkUpdateFile(const File& image);
    // The last two bytes, low byte first, hold the CRC-16 of all before them.
    void checkValidChecksum(const File& image);
    void checkFirmwareSignature(const File& image);
    void updateDevice(const char* devicePath, const File& image, const HalvernUid& ownUid);

    int getStage() const { return stage_; }

private:
    // The DOV's identifier, learnt over the socket.
    HalvernUid retrieveDestinationUid(DezeduSocket& socket, const HalvernUid& ownUid);
    // Opened with the stage that stands for failing to open the image.
    std::unique_ptr<FileInputStream> openImage(const File& image);

    int stage_ = SUCCESS;
};
