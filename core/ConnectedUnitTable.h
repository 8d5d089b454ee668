#pragma once

#include <map>
#include <vector>

#include "dezedu/Link.h"
#include "dezedu/UID.h"

// The units of one kind cabled directly to this unit, in UID order, each
// with the Link of its cable (borrowed from the links table). A CIP or a DOV
// is cabled here once; a KEL has an entry for each of its cables.
class ConnectedUnitTable {
public:
    enum Cables { ONE_CABLE, SEVERAL_CABLES };

    explicit ConnectedUnitTable(Cables cables) : cables_(cables) {}

    // False, adding nothing, for a unit cabled here already when a unit of
    // this kind has one cable.
    bool add(const UID& unit, Link* link);
    // Takes out the first entry of the Link; false when there is none.
    bool remove(const Link* link);
    // The unit's first Link, null when it is not cabled here.
    Link* find(const UID& unit) const;
    bool contains(const UID& unit) const { return units_.count(unit) != 0; }
    int cables(const UID& unit) const { return static_cast<int>(units_.count(unit)); }
    // Every entry, in UID order.
    const std::multimap<UID, Link*>& byUid() const { return units_; }
    // Every Link, in UID order.
    std::vector<Link*> links() const;
    // The first Link of each unit, in UID order.
    std::vector<Link*> firstLinks() const;

private:
    Cables cables_;
    std::multimap<UID, Link*> units_;
};
