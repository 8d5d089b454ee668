#pragma once

#include <atomic>
#include <ostream>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// The record of one attached unit, shared by every Link cabled to it. It is
// counted by those Links and frees itself when the last one releases it, so
// it is only ever made on the heap and never copied. Links are made and
// dropped on several threads, so the count is atomic.
class Device {
public:
    Device(UID uid, UnicodeString name);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    UID getUid() const { return uid; }
    UnicodeString getName() const { return name; }
    void setName(UnicodeString newName) { name = newName; }
    int getUseCount() const { return useCount.load(); }

    void addRef() { useCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the record.
    void release();

private:
    ~Device();

    UID uid;
    UnicodeString name;
    std::atomic<int> useCount{0};
};

// Dev[uid][name] U[count]
std::ostream& operator<<(std::ostream& os, const Device& device);
