/*
 * Stores, finds and deletes Links by port; removal frees the Link at once, so pointers borrowed
 * from find() must be given up beforehand.
 */
#include "core/LinkTable.h"

LinkTable::~LinkTable() {
    for (auto& entry : links_) delete entry.second;
}

bool LinkTable::add(int port, Link* link) {
    return links_.emplace(port, link).second;
}

Link* LinkTable::find(int port) const {
    auto it = links_.find(port);
    return it != links_.end() ? it->second : nullptr;
}

bool LinkTable::remove(int port) {
    auto it = links_.find(port);
    if (it == links_.end()) return false;
    delete it->second;
    links_.erase(it);
    return true;
}
