#pragma once

#include <map>
#include <optional>
#include <vector>

#include "dezedu/Link.h"
#include "dezedu/UID.h"

// The user stations whose route runs through this unit, in UID order: for
// each, the input its route comes in on and the Link it leaves by (borrowed
// from the links table). A station has one entry; the entries of a Link go
// before the Link does.
class LinkUserTable {
public:
    struct Use {
        int inPort;
        Link* link;
    };

    // False, changing nothing, when the station has an entry.
    bool add(const UID& dov, int inPort, Link* outLink);
    // Takes out the station's entry when it came in on the input.
    bool remove(const UID& dov, int inPort);
    // Takes out every station that came in on the input; how many there were.
    int removeAllOn(int inPort);
    // Takes out every station that leaves by the Link.
    void dropLink(const Link* link);
    // Whether the station leaves by the Link on the port.
    bool uses(const UID& dov, int outPort) const;
    // The first station (UID order) that leaves by the port's Link.
    std::optional<UID> firstUsing(int outPort) const;
    // The stations that came in on the input.
    std::vector<UID> comingInOn(int inPort) const;
    // The Link the station leaves by, null when it has no entry.
    Link* linkOf(const UID& dov) const;
    // Every station with its entry.
    const std::map<UID, Use>& byDov() const { return uses_; }

private:
    std::map<UID, Use> uses_;
};
