/*
 * Gives each call its own implementation object, so no result stage carries over between calls.
 */
#include "devicelink/DefaultUpdateModule.h"

#include "devicelink/DefaultUpdateModuleImpl.h"

DefaultUpdateModule::~DefaultUpdateModule() = default;

int DefaultUpdateModule::update(const char* devicePath, const char* imagePath,
                                const Ubyte* ownUid) {
    DefaultUpdateModuleImpl impl;
    return impl.update(devicePath, imagePath, ownUid);
}
