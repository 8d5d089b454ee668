#pragma once

#include "devicelink/UpdateModule.h"
#include "devicelink/upgrade/Upgraders.h"

// What the unit has in place of the parts of the upgrades it is built without:
// a DOV's update ends UNKNOWN_ERROR without a word on the link, and a CIP's
// archive never unpacks, so a CIP upgrade is answered INVALID_UPDATE_FILE.

class UnbuiltUpdateModule final : public UpdateModule {
public:
    int update(const char*, const char*, const Ubyte*) override { return UNKNOWN_ERROR; }
};

class UnbuiltCipUpdate final : public CipUpgrader {
public:
    bool isUpdating() const override { return false; }
    int untarAndVerifyUpdateFiles() override { return 0; }
    void setCipName(const UnicodeString&) override {}
    void setTargetUid(const UID&) override {}
    void setRequesterUid(const UID&) override {}
    void setTargetPort(int) override {}
    void setReplyPort(int) override {}
    int startUpdate() override { return 0; }
};
