#pragma once

#include <ostream>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// The record of one attached unit, shared by every Link cabled to it. It is
// counted by those Links and frees itself when the last one releases it, so
// it is only ever made on the heap and never copied.
class Device {
public:
    Device(UID uid, UnicodeString name);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    UID getUid() const { return uid; }
    UnicodeString getName() const { return name; }
    void setName(UnicodeString newName) { name = newName; }
    int getUseCount() const { return useCount; }

    void addRef() { ++useCount; }
    // Drops one reference; the last one destroys the record.
    void release();

private:
    ~Device();

    UID uid;
    UnicodeString name;
    int useCount = 0;
};

// Dev[uid][name] U[count]
std::ostream& operator<<(std::ostream& os, const Device& device);
