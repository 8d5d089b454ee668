#pragma once

#include "devicelink/UpdateModule.h"

// The update module of a DOV: checks the node, the image and the identifier,
// then writes the image into the DOV over an acknowledged link socket on the
// node. It keeps no state; each call works on its own.
class DefaultUpdateModule : public UpdateModule {
public:
    int update(const char* devicePath, const char* imagePath, const Ubyte* ownUid) override;
    virtual ~DefaultUpdateModule();
};
