/*
 * Carries out a firmware update from the checks of its inputs to the transfer, and turns a failure
 * into a result code. The arguments and the image's content are checked first, so a bad image is
 * refused before the socket is made. The socket then serves two state machines in turn: one learns
 * the destination's identifier, the other performs the update with it. Along the way stage_ holds
 * the code that a throw at that point would give, so a step has to set it before its risky calls.
 */
#include "devicelink/DefaultUpdateModuleImpl.h"

#include <algorithm>
#include <memory>

#include "devicelink/ByteArrayInputStream.h"
#include "devicelink/Crc16.h"
#include "devicelink/DezeduSocket.h"
#include "devicelink/DovFirmwareSignature.h"
#include "devicelink/PreUpdateStateMachine.h"
#include "devicelink/UpdateStateMachine.h"
#include "foundation/Exceptions.h"
#include "foundation/FileStreams.h"
#include "foundation/Report.h"

int DefaultUpdateModuleImpl::update(const char* devicePath, const char* imagePath,
                                    const Ubyte* ownUid) {
    stage_ = SUCCESS;
    try {
        checkDeviceName(devicePath);
        checkUpdateFileName(imagePath);
        HalvernUid uid;
        readSourceUid(ownUid, uid);
        const File image(String(), imagePath);
        checkUpdateFile(image);
        updateDevice(devicePath, image, uid);
    } catch (Throwable* t) {
        // Exceptions are thrown as pointers, so the catcher frees them; the result depends on
        // stage_ alone.
        delete t;
        // A throw between two steps finds SUCCESS here and must not be returned as one.
        if (stage_ == SUCCESS) stage_ = UNKNOWN_ERROR;
    }
    return stage_;
}

void DefaultUpdateModuleImpl::checkDeviceName(const char* devicePath) {
    stage_ = INVALID_DEVICE;
    if (devicePath == nullptr) {
        throw new NullPointerException("DefaultUpdateModuleImpl::checkDeviceName");
    }
    const File device(devicePath);
    if (!device.exists() || device.isFile() || device.isDirectory()) {
        throw new RuntimeException("DefaultUpdateModuleImpl::checkDeviceName");
    }
    stage_ = SUCCESS;
}

void DefaultUpdateModuleImpl::checkUpdateFileName(const char* imagePath) {
    stage_ = INVALID_PATHNAME;
    if (imagePath == nullptr) {
        throw new NullPointerException("DefaultUpdateModuleImpl::checkUpdateFileName");
    }
    const File image(imagePath);
    if (!image.exists() || !image.isFile()) {
        throw new RuntimeException("DefaultUpdateModuleImpl::checkUpdateFileName");
    }
    stage_ = SUCCESS;
}

void DefaultUpdateModuleImpl::readSourceUid(const Ubyte* bytes, HalvernUid& uid) {
    stage_ = INVALID_UID;
    if (bytes == nullptr) {
        throw new NullPointerException("DefaultUpdateModuleImpl::readSourceUid");
    }
    // No length comes with the pointer, so the caller must supply at least HalvernUid::LENGTH
    // bytes.
    ByteArrayInputStream in(bytes, HalvernUid::LENGTH);
    uid.readFrom(in);
    const DeviceTypeIdentifier type = uid.getDeviceType();
    if (!type.equals(&DeviceTypeIdentifier::KEL_64X16) &&
        !type.equals(&DeviceTypeIdentifier::KEL_32X8)) {
        throw new IllegalArgumentException("DefaultUpdateModuleImpl::readSourceUid");
    }
    stage_ = SUCCESS;
}

void DefaultUpdateModuleImpl::checkUpdateFile(const File& image) {
    checkValidChecksum(image);
    checkFirmwareSignature(image);
}

void DefaultUpdateModuleImpl::checkValidChecksum(const File& image) {
    const std::unique_ptr<FileInputStream> stream = openImage(image);
    // Has to follow openImage, which sets its own stage; the other way round a bad checksum would
    // be reported as a failure to open.
    stage_ = INVALID_UPDATE_FILE;
    FileInputStream& in = *stream;
    Crc16 crc;
    Ubyte block[CHECKSUM_BLOCK];
    // The last two bytes stay out of the sum. For a file of 3000 bytes, 2998 are summed in blocks
    // of 1024, 1024 and 950 if each read is filled; a shorter read just adds a round.
    for (int left = image.length() - 2; left > 0;) {
        const int n = in.read(block, std::min(left, CHECKSUM_BLOCK));
        // A file that ended before its measured length.
        if (n <= 0) throw new IoException("DefaultUpdateModuleImpl::checkValidChecksum");
        crc.update(block, n);
        left -= n;
    }
    const int low = in.read();
    const int high = in.read();
    // A stored 0x34 0x12 gives 52 + 256 * 18 = 4660, or 0x1234. A file of fewer than two bytes
    // skips the loop and fails here on the negative result for a missing byte.
    if (low < 0 || high < 0 || low + 256 * high != crc.getValue()) {
        throw new IoException("DefaultUpdateModuleImpl::checkValidChecksum");
    }
    in.close();
    stage_ = SUCCESS;
}

void DefaultUpdateModuleImpl::checkFirmwareSignature(const File& image) {
    const std::unique_ptr<FileInputStream> stream = openImage(image);
    stage_ = INVALID_UPDATE_FILE;
    FileInputStream& in = *stream;
    Ubyte skipped[DovFirmwareSignature::OFFSET];
    // These bytes are read only to get past them to the signature; a file too short to hold them
    // is refused.
    if (in.read(skipped, DovFirmwareSignature::OFFSET) != DovFirmwareSignature::OFFSET) {
        throw new IoException("DefaultUpdateModuleImpl::checkFirmwareSignature");
    }
    DovFirmwareSignature signature;
    signature.readFrom(in);
    in.close();
    stage_ = SUCCESS;
}

void DefaultUpdateModuleImpl::updateDevice(const char* devicePath, const File& image,
                                           const HalvernUid& ownUid) {
    stage_ = FAILED_TO_OPEN_DEVICE;
    // Closed on every way out, before the exception leaves.
    DezeduSocket socket(devicePath, ownUid);
    stage_ = TRANSMISSION_FAILED;
    const HalvernUid destinationUid = retrieveDestinationUid(socket, ownUid);
    // A throw from the report line below then gives UNKNOWN_ERROR instead of TRANSMISSION_FAILED.
    stage_ = SUCCESS;
    reportLine(String("Retrieved destination UID: ") + destinationUid.toString() + "\n");
    const std::unique_ptr<FileInputStream> stream = openImage(image);
    stage_ = TRANSMISSION_FAILED;
    UpdateStateMachine(*stream, socket, ownUid, destinationUid).performUpdate();
    stage_ = SUCCESS;
    stream->close();
}

HalvernUid DefaultUpdateModuleImpl::retrieveDestinationUid(DezeduSocket& socket,
                                                           const HalvernUid& ownUid) {
    HalvernUid destinationUid;
    PreUpdateStateMachine(socket, ownUid).getDestinationUid(destinationUid);
    return destinationUid;
}

std::unique_ptr<FileInputStream> DefaultUpdateModuleImpl::openImage(const File& image) {
    stage_ = FAILED_TO_OPEN_UPDATE_FILE;
    return std::make_unique<FileInputStream>(image);
}
