#include "core/DynamicDB.h"

#include <algorithm>
#include <iterator>

#include "core/HexPort.h"
#include "diag/DebugLog.h"

namespace {

// A line of the database's trace, written when DYNAMIC_DATABASE is on.
class DbLog : public DebugLog {
public:
    DbLog() : DebugLog(Debug::DYNAMIC_DATABASE) {}
};

bool isLinkDeviceType(std::uint32_t type) {
    return type == UID::CIP || type == UID::KEL || type == UID::DOV;
}

template <class Table>
int eraseFirstWithValue(Table& table, const Link* link) {
    auto it = std::find_if(table.begin(), table.end(),
                           [link](const auto& entry) { return entry.second == link; });
    if (it == table.end()) return 0;
    table.erase(it);
    return 1;
}

template <class Table>
std::vector<Link*> linksOf(const Table& table) {
    std::vector<Link*> result;
    for (const auto& entry : table) result.push_back(entry.second);
    return result;
}

template <class Table>
std::vector<int> portsOf(const Table& table) {
    std::vector<int> result;
    for (const auto& entry : table) result.push_back(entry.second->getPort());
    return result;
}

template <class Table>
void listUids(DebugLog& log, const Table& table) {
    for (const auto& entry : table) log << "\n" << entry.first;
}

}  // namespace

DynamicDB& DynamicDB::instance() {
    // The switches first, so that they outlive the Links deleted at exit.
    Debug::instance();
    static DynamicDB db;
    return db;
}

DynamicDB::~DynamicDB() {
    for (auto& entry : links) delete entry.second;
}

Link* DynamicDB::findLink(int port) const {
    auto it = links.find(port);
    return it != links.end() ? it->second : nullptr;
}

// Links.

int DynamicDB::addLink(int port, Link* link) {
    const bool added = links.emplace(port, link).second;
    if (!added) DbLog() << "DynamicDB::addLink - Link already exists for port 0x" << HexPort{port};
    printLinks();
    return added ? 1 : 0;
}

Link* DynamicDB::getLink(int port) {
    Link* link = findLink(port);
    if (link == nullptr) DbLog() << "DynamicDB::getLink - no link for port 0x" << HexPort{port};
    return link;
}

int DynamicDB::removeLink(int port) {
    auto it = links.find(port);
    int removed = 0;
    if (it == links.end()) {
        DbLog() << "DynamicDB::removeLink - no link was available to remove for Port 0x"
                << HexPort{port};
    } else {
        // No user station keeps a route through a link that is gone: an
        // input moved to another output can leave its other users' entries
        // on the old link.
        for (auto use = dovUsingLinks.begin(); use != dovUsingLinks.end();) {
            use = use->second.link == it->second ? dovUsingLinks.erase(use) : std::next(use);
        }
        delete it->second;
        links.erase(it);
        removed = 1;
    }
    printLinks();
    return removed;
}

std::vector<Link*> DynamicDB::getAllLinks() {
    std::vector<Link*> result;
    for (const auto& [port, link] : links) {
        const UID uid = link->getDeviceUid();
        if (isLinkDeviceType(uid.getType())) {
            result.push_back(link);
        } else {
            DbLog() << "DynamicDB::getAllLinks() - Invalid device " << uid << " on port 0x"
                    << HexPort{port};
        }
    }
    printLinks();
    return result;
}

int DynamicDB::getPortOfDevice(const UID& uid) const {
    for (const auto& [port, link] : links) {
        if (link->getDevice() != nullptr && link->getDevice()->getUid() == uid) return port;
    }
    return 0;
}

int DynamicDB::decrementLinkCount(int port) {
    Link* link = findLink(port);
    if (link == nullptr) {
        DbLog() << "DynamicDB::decrementLinkCount - invalid link object";
        return 0;
    }
    link->decrementCount();
    DbLog() << "DynamicDB::decrementLinkCount - link now " << *link;
    return 1;
}

int DynamicDB::linkUnused(int port) {
    Link* link = findLink(port);
    if (link == nullptr) {
        DbLog() << "DynamicDB::linkUnused - invalid link object";
        return 0;
    }
    return link->isUnused() ? 1 : 0;
}

std::pair<int, UID> DynamicDB::getCipUidFromLink(int port) {
    if (port == 0) {
        DbLog() << "DynamicDB::getCipUidFromLink - no switch exists ";
        return {0, UID()};
    }
    Link* link = findLink(port);
    if (link == nullptr) {
        DbLog() << "DynamicDB::getCipUidFromLink - invalid link object";
        return {0, UID()};
    }
    return {1, link->getCipUid()};
}

std::pair<int, UID> DynamicDB::getRemoteUidFromLink(int port) {
    Link* link = findLink(port);
    if (link == nullptr || link->getDevice() == nullptr) {
        DbLog() << "DynamicDB::getRemoteUidFromLink - invalid link object";
        return {0, UID()};
    }
    return {1, link->getDevice()->getUid()};
}

int DynamicDB::getBiosPortOfCip(const UID& cip) const {
    for (const auto& [port, link] : links) {
        if (isCipSidePort(port) && link->getCipUid() == cip && link->getState() == Link::BIOS)
            return port;
    }
    return 0;
}

void DynamicDB::printLinks() const {
    DbLog log;
    log << "Current Links are : ";
    for (const auto& entry : links) log << "\n" << *entry.second;
}

// Units cabled directly.

int DynamicDB::addConnectedCip(int port, Link* link) {
    const UID uid = link->getDeviceUid();
    auto [entry, added] = connectedCipList.emplace(uid, link);
    if (!added) {
        DbLog() << "DynamicDB::addConnectedCip - "
                << "a cip already exists with UID: " << uid;
        return 0;
    }
    if (addLink(port, link) == 0) {
        connectedCipList.erase(entry);
        return 0;
    }
    DbLog log;
    log << "Connected cips are : ";
    listUids(log, connectedCipList);
    return 1;
}

int DynamicDB::addConnectedDov(int port, Link* link) {
    const UID uid = link->getDeviceUid();
    auto [entry, added] = connectedDovList.emplace(uid, link);
    if (!added) {
        DbLog log;
        log << "DynamicDB::addConnectedDov - Dov already exists with uid " << uid
            << " Connected dovs are ";
        listUids(log, connectedDovList);
        return 0;
    }
    if (addLink(port, link) == 0) {
        connectedDovList.erase(entry);
        return 0;
    }
    DbLog log;
    log << "DynamicDB::addConnectedDov - Ok connected dovs are : ";
    listUids(log, connectedDovList);
    return 1;
}

int DynamicDB::addConnectedKel(int port, Link* link) {
    const UID uid = link->getDeviceUid();
    if (!uid.isKel()) {
        DebugLog(Debug::CRITICAL_ERRORS) << "DynamicDB::addConnectedKel - trying to "
                                         << "add a Non-Kel to the connected Kel list: " << uid;
        return 0;
    }
    auto entry = connectedKelList.emplace(uid, link);
    if (addLink(port, link) == 0) {
        connectedKelList.erase(entry);
        return 0;
    }
    const size_t downstream = getDownstreamKelLinks().size();
    const size_t upstream = getUpstreamKelLinks().size();
    if (downstream != 0) DbLog() << " Number of Downstream Kel's is " << downstream;
    if (upstream != 0) DbLog() << " Number of Upstream Kel's is " << upstream;
    return 1;
}

int DynamicDB::removeConnectedCip(Link* link) {
    if (eraseFirstWithValue(connectedCipList, link) != 0) return 1;
    DbLog() << "DynamicDB::removeConnectedCip - failed ";
    return 0;
}

int DynamicDB::removeConnectedDov(Link* link) {
    if (eraseFirstWithValue(connectedDovList, link) != 0) return 1;
    DbLog() << "DynamicDB::removeConnectedDov - failed ";
    return 0;
}

int DynamicDB::removeConnectedKel(Link* link) {
    if (eraseFirstWithValue(connectedKelList, link) != 0) return 1;
    DbLog() << "DynamicDB::removeConnectedKel - failed ";
    return 0;
}

Link* DynamicDB::getConnectedCip(const UID& cip) {
    auto it = connectedCipList.find(cip);
    if (it != connectedCipList.end()) return it->second;
    DbLog() << "DynamicDB::getConnectedCip - "
            << "no cip exists with uid: " << cip;
    return nullptr;
}

Link* DynamicDB::getConnectedDov(const UID& dov) {
    auto it = connectedDovList.find(dov);
    if (it != connectedDovList.end()) return it->second;
    DbLog() << "DynamicDB::getConnectedDov  -"
            << " no dov exists with UID: " << dov;
    return nullptr;
}

Device* DynamicDB::getKelDevice(const UID& kel) const {
    auto it = connectedKelList.find(kel);
    return it != connectedKelList.end() ? it->second->getDevice() : nullptr;
}

std::pair<int, UnicodeString> DynamicDB::getLocalCipName(const UID& cip) {
    Link* link = getConnectedCip(cip);
    if (link == nullptr || link->getDevice() == nullptr) {
        DbLog() << "DynamicDB::getLocalCipName - invalid link object";
        return {0, UnicodeString(std::string("Nothing"))};
    }
    return {1, link->getDevice()->getName()};
}

std::vector<int> DynamicDB::getCipPorts() const {
    return portsOf(connectedCipList);
}

std::vector<int> DynamicDB::getDovPorts() const {
    return portsOf(connectedDovList);
}

std::vector<Link*> DynamicDB::getCipLinks() const {
    return linksOf(connectedCipList);
}

std::vector<Link*> DynamicDB::getDovLinks() const {
    return linksOf(connectedDovList);
}

std::vector<int> DynamicDB::getKelPorts() const {
    std::vector<int> result;
    for (auto it = connectedKelList.begin(); it != connectedKelList.end();
         it = connectedKelList.upper_bound(it->first)) {
        result.push_back(it->second->getPort());
    }
    return result;
}

std::vector<Link*> DynamicDB::getUpstreamKelLinks() const {
    std::vector<Link*> result;
    for (auto it = connectedKelList.begin(); it != connectedKelList.end();
         it = connectedKelList.upper_bound(it->first)) {
        if (isDovSidePort(it->second->getPort())) result.push_back(it->second);
    }
    return result;
}

std::deque<Link*> DynamicDB::getDownstreamKelLinks() const {
    std::deque<Link*> result;
    for (const auto& entry : connectedKelList) {
        Link* link = entry.second;
        if (!isCipSidePort(link->getPort())) continue;
        if (link->isUnused()) {
            result.push_back(link);
        } else {
            result.push_front(link);
        }
    }
    return result;
}

void DynamicDB::getAllCips(std::vector<UnicodeString>& names, std::vector<UID>& uids) const {
    for (const auto& [uid, link] : connectedCipList) {
        uids.push_back(uid);
        names.push_back(link->getDevice() != nullptr ? link->getDevice()->getName()
                                                     : UnicodeString());
    }
    for (const auto& [uid, name] : remoteCipNames) {
        uids.push_back(uid);
        names.push_back(name);
    }
}

// CIPs reported by cascaded units.

int DynamicDB::remoteCipConnected(int port, const UID& cip, const UnicodeString& name) {
    const bool known = remoteCipNames.count(cip) != 0;
    if (known) {
        DbLog() << "DynamicDB::remoteCipConnected  -"
                << "  a cip already exists with UID: " << cip;
    }
    Link* link = findLink(port);
    if (link == nullptr) {
        DbLog() << "DynamicDB::remoteCipConnected  -"
                << " no Link exists for Cip " << cip;
        return 0;
    }
    if (link->getDevice() == nullptr) {
        DbLog() << "DynamicDB::remoteCipConnected  -"
                << "  no Kel Device for Cip " << cip;
        return 0;
    }
    if (!known) remoteCipNames.emplace(cip, name);
    remoteCipKels.emplace(cip, link->getDevice());
    return 1;
}

void DynamicDB::remoteCipDisconnected(int port, const UID& cip) {
    Link* link = findLink(port);
    if (link == nullptr) {
        DbLog() << "DynamicDB::remoteCipDisconnected  -"
                << " no Link exists for Cip " << cip;
        return;
    }
    const Device* kel = link->getDevice();
    if (kel == nullptr) {
        DbLog() << "DynamicDB::remoteCipDisconnected  -"
                << "  no Kel Device for Cip " << cip;
        return;
    }
    auto [first, last] = remoteCipKels.equal_range(cip);
    for (auto it = first; it != last;) {
        auto next = std::next(it);
        if (it->second == kel) remoteCipKels.erase(it);
        it = next;
    }
    if (remoteCipKels.count(cip) == 0) remoteCipNames.erase(cip);
}

std::vector<DynamicDB::RemoteCip> DynamicDB::getRemoteCips() const {
    return {remoteCipNames.begin(), remoteCipNames.end()};
}

std::vector<DynamicDB::RemoteCip> DynamicDB::getRemoteCipsOfKel(const UID& kel) const {
    std::vector<RemoteCip> result;
    for (const auto& [cip, device] : remoteCipKels) {
        auto name = remoteCipNames.find(cip);
        if (device->getUid() == kel && name != remoteCipNames.end())
            result.emplace_back(cip, name->second);
    }
    return result;
}

std::vector<DynamicDB::RemoteCip> DynamicDB::removeRemoteCipsOfKel(const UID& kel) {
    std::vector<RemoteCip> result;
    for (auto it = remoteCipKels.begin(); it != remoteCipKels.end();) {
        auto next = std::next(it);
        if (it->second->getUid() == kel) {
            const UID cip = it->first;
            auto [first, last] = remoteCipKels.equal_range(cip);
            const bool reachedElsewhere = std::any_of(
                first, last, [&kel](const auto& entry) { return entry.second->getUid() != kel; });
            if (reachedElsewhere) {
                remoteCipKels.erase(it);
            } else if (std::none_of(result.begin(), result.end(),
                                    [&cip](const RemoteCip& r) { return r.first == cip; })) {
                auto name = remoteCipNames.find(cip);
                result.emplace_back(cip,
                                    name != remoteCipNames.end() ? name->second : UnicodeString());
            }
        }
        it = next;
    }
    return result;
}

// Switched routes.

void DynamicDB::removeSwitchedRoute(int inPort) {
    if (switchedRoutes.erase(inPort) == 0) {
        DbLog() << "DynamicDB::removeSwitchedRoute - no route for port 0x" << HexPort{inPort};
    }
}

int DynamicDB::getSwitchedOutPort(int inPort) const {
    auto it = switchedRoutes.find(inPort);
    return it != switchedRoutes.end() ? it->second : 0;
}

std::vector<int> DynamicDB::getSwitchedInPorts(int outPort) const {
    std::vector<int> result;
    for (const auto& [in, out] : switchedRoutes) {
        if (out == outPort) result.push_back(in);
    }
    return result;
}

int DynamicDB::inPortSwitched(int inPort) const {
    DbLog log;
    log << "DynamicDB::inPortSwitched  - "
        << "number of switches made is " << switchedRoutes.size();
    for (const auto& [in, out] : switchedRoutes) {
        log << "\n DovSide 0x" << HexPort{in} << "<->0x" << HexPort{out} << " CipSide ";
    }
    return switchedRoutes.count(inPort) != 0 ? 1 : 0;
}

int DynamicDB::outPortSwitched(int outPort) const {
    DbLog log;
    log << "DynamicDB::outPortSwitched  - "
        << "number of switches made is " << switchedRoutes.size();
    for (const auto& [in, out] : switchedRoutes) {
        log << "\n DovSide 0x" << HexPort{in} << " <->0x" << HexPort{out} << " CipSide";
    }
    return getSwitchedInPorts(outPort).empty() ? 0 : 1;
}

// User stations whose route runs through this unit.

void DynamicDB::listDovsUsingLinks(DebugLog& log, const char* dovText, const char* portText) const {
    for (const auto& [dov, use] : dovUsingLinks) {
        log << "\n" << dovText << dov << portText << HexPort{use.inPort} << " using ";
        if (use.link != nullptr) log << *use.link;
    }
}

int DynamicDB::addDovUsingLink(const UID& dov, int inPort, Link* outLink) {
    if (!dovUsingLinks.emplace(dov, DovUse{inPort, outLink}).second) {
        DbLog() << "DynamicDB::addDovUsingLink - An entry already "
                << "exists for this UID: " << dov;
        return 0;
    }
    DbLog log;
    log << "DynamicDB::addDovUsingLink - now Dovs using links are ";
    listDovsUsingLinks(log, " Dov ", " on InPort 0x");
    return 1;
}

int DynamicDB::removeDovUsingLink(const UID& dov, int inPort) {
    auto it = dovUsingLinks.find(dov);
    int removed = 0;
    if (it != dovUsingLinks.end() && it->second.inPort == inPort) {
        dovUsingLinks.erase(it);
        removed = 1;
    }
    DbLog log;
    log << "DynamicDB::removeDovUsingLink - remaining Dovs using links are ";
    listDovsUsingLinks(log, " Dov", " Port 0x");
    return removed;
}

int DynamicDB::removeAllDovsUsingLink(int inPort) {
    int removed = 0;
    for (auto it = dovUsingLinks.begin(); it != dovUsingLinks.end();) {
        auto next = std::next(it);
        if (it->second.inPort == inPort) {
            dovUsingLinks.erase(it);
            ++removed;
        }
        it = next;
    }
    DbLog log;
    log << "DynamicDB::removeAllDovsUsingLink - removed " << removed
        << " remaining DovUsingLinks are ";
    listDovsUsingLinks(log, " Dov", " Port 0x");
    return removed;
}

int DynamicDB::isDovUsingLink(const UID& dov, int outPort) const {
    auto it = dovUsingLinks.find(dov);
    const bool using_ = it != dovUsingLinks.end() && it->second.link != nullptr &&
                        it->second.link->getPort() == outPort;
    DbLog log;
    log << "DynamicDB::isDovUsingLink  - for Dov " << dov << " on port 0x" << HexPort{outPort}
        << " Existing Dovs using links are:";
    listDovsUsingLinks(log, " Dov ", " on inPort 0x");
    log << "\nDynamicDB::isDovUsingLink  - " << (using_ ? "Yes" : "No");
    return using_ ? 1 : 0;
}

UID DynamicDB::getFirstDovUsingLink(int outPort) const {
    for (const auto& [dov, use] : dovUsingLinks) {
        if (use.link != nullptr && use.link->getPort() == outPort) return dov;
    }
    DbLog() << "DynamicDB::getFirstDovUsingLink - could not find one !";
    return UID();
}

std::vector<UID> DynamicDB::getDovsUsingInPort(int inPort) const {
    std::vector<UID> dovs;
    for (const auto& [dov, use] : dovUsingLinks) {
        if (use.inPort == inPort) dovs.push_back(dov);
    }
    return dovs;
}

Link* DynamicDB::getLinkOfDov(const UID& dov) const {
    auto it = dovUsingLinks.find(dov);
    return it != dovUsingLinks.end() ? it->second.link : nullptr;
}
