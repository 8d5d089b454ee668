#pragma once

#include <map>
#include <utility>
#include <vector>

#include "dezedu/Device.h"
#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// The CIPs that cascaded units report as reachable behind them, in UID
// order: each one's name, and the unit that reported it, once per report
// (its Device, borrowed from its Link). A CIP's name goes with the last
// report of it.
class RemoteCipTable {
public:
    using RemoteCip = std::pair<UID, UnicodeString>;

    bool contains(const UID& cip) const { return names_.count(cip) != 0; }
    // One more report of the CIP by the unit; a name known already stays.
    void add(const UID& cip, const UnicodeString& name, Device* kel);
    // Every report of the CIP by the unit goes, and its name once no unit
    // reports it.
    void withdraw(const UID& cip, const Device* kel);
    void setName(const UID& cip, const UnicodeString& name) { names_[cip] = name; }
    // Every named CIP.
    std::vector<RemoteCip> all() const { return {names_.begin(), names_.end()}; }
    // The named CIPs the unit reported, once for each report.
    std::vector<RemoteCip> ofKel(const UID& kel) const;
    // The reports by the unit of CIPs that another unit reports too go; the
    // CIPs that only it reaches are answered, once each, and stay until
    // withdrawn.
    std::vector<RemoteCip> removeOfKel(const UID& kel);

private:
    std::map<UID, UnicodeString> names_;
    std::multimap<UID, Device*> reports_;
};
