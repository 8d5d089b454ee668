#pragma once

#include "dezedu/MessageHandling.h"

class SoftwareUpgradeKel;

// What a received software upgrade request does: it starts the upgrade of
// this unit, a DOV or a CIP. The default starts nothing and answers 1.
class UpgradeMessageHandling : public MessageHandling<UpgradeMessageHandling> {
public:
    virtual ~UpgradeMessageHandling() = default;
    virtual int process(const SoftwareUpgradeKel& message);
};
