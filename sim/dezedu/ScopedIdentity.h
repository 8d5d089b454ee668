#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "dezedu/UnitIdentity.h"

namespace sim {

// The unit's identity for one test: the UID a test names, and a name and a
// system information block it may set, installed while the object lives.
class ScopedIdentity : public UnitIdentity {
public:
    explicit ScopedIdentity(const UID& uid) : uid_(uid) { install(this); }
    ~ScopedIdentity() override { install(nullptr); }
    ScopedIdentity(const ScopedIdentity&) = delete;
    ScopedIdentity& operator=(const ScopedIdentity&) = delete;

    void set(const UID& uid) { uid_ = uid; }
    void setName(const UnicodeString& name) { name_ = name; }
    void setSystemInfo(const std::uint8_t* block) { std::copy(block, block + SYSTEM_INFO_SIZE, info_.begin()); }

    UID getSystemUid() const override { return uid_; }
    UnicodeString getSystemName() const override { return name_; }
    void getSystemInfo(std::uint8_t* out) const override { std::copy(info_.begin(), info_.end(), out); }

private:
    UID uid_;
    UnicodeString name_;
    std::array<std::uint8_t, SYSTEM_INFO_SIZE> info_{};
};

}  // namespace sim
