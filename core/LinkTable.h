#pragma once

#include <map>

#include "dezedu/Link.h"

// Every Link of the unit, by port, and their owner: a Link added is the
// table's, deleted (giving back its Device reference) when it is removed or
// when the table goes. The other tables borrow the pointers.
class LinkTable {
public:
    LinkTable() = default;
    ~LinkTable();
    LinkTable(const LinkTable&) = delete;
    LinkTable& operator=(const LinkTable&) = delete;

    // Takes the Link over when the port has none; otherwise false, and the
    // Link stays the caller's.
    bool add(int port, Link* link);
    // The port's Link, null when it has none.
    Link* find(int port) const;
    // Deletes the port's Link; false when it has none.
    bool remove(int port);
    // Every Link, in port order.
    const std::map<int, Link*>& byPort() const { return links_; }

private:
    std::map<int, Link*> links_;
};
