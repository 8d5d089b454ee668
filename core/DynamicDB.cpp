/*
 * Answers questions about what is attached to the unit and changes that record, by combining
 * several tables that each hold one kind of fact. A unit comes in through an addConnected method,
 * which puts its Link in the links table and then in the table for its kind; from there it is
 * found by port or by UID. Going out runs the other way: a removeConnected method drops the
 * borrowed pointer and removeLink deletes the Link last. Failure shows as 0, null or an empty UID,
 * so callers must test a result before using it.
 */
#include "core/DynamicDB.h"

#include "diag/DebugLog.h"
#include "diag/Hex.h"

namespace {

// A line of the database's trace, written when DYNAMIC_DATABASE is on.
class DbLog : public DebugLog {
public:
    DbLog() : DebugLog(Debug::DYNAMIC_DATABASE) {}
};

// getAllLinks lists only Links whose device has one of these types; a new kind of unit stays out
// of that list until its type is added here.
bool isLinkDeviceType(std::uint32_t type) {
    return type == UID::CIP || type == UID::KEL || type == UID::DOV;
}

std::vector<int> portsOf(const std::vector<Link*>& links) {
    std::vector<int> result;
    for (const Link* link : links) result.push_back(link->getPort());
    return result;
}

void listUids(DebugLog& log, const ConnectedUnitTable& table) {
    for (const auto& entry : table.byUid()) log << "\n" << entry.first;
}

}  // namespace

DynamicDB& DynamicDB::instance() {
    // The switches first, so that they outlive the Links deleted at exit.
    Debug::instance();
    static DynamicDB db;
    return db;
}

// Links.

int DynamicDB::addLink(int port, Link* link) {
    // A port that already has a Link keeps it: the new one is not stored, and on 0 the caller
    // still owns it and has to dispose of it.
    const bool added = links_.add(port, link);
    if (!added) DbLog() << "DynamicDB::addLink - Link already exists for port 0x" << Hex{port};
    printLinks();
    return added ? 1 : 0;
}

Link* DynamicDB::getLink(int port) {
    Link* link = links_.find(port);
    if (link == nullptr) DbLog() << "DynamicDB::getLink - no link for port 0x" << Hex{port};
    return link;
}

int DynamicDB::removeLink(int port) {
    Link* link = links_.find(port);
    int removed = 0;
    if (link == nullptr) {
        DbLog() << "DynamicDB::removeLink - no link was available to remove for Port 0x"
                << Hex{port};
    } else {
        // No user station keeps a route through a link that is gone: an
        // input moved to another output can leave its other users' entries
        // on the old link.
        dovsUsingLinks_.dropLink(link);
        // Deletes the Link, so it comes after dropLink, which still needs the pointer to compare.
        // The connected-unit tables are not touched here; an entry left in one of them would point
        // at freed memory, so the matching removeConnected call has to come first.
        links_.remove(port);
        removed = 1;
    }
    printLinks();
    return removed;
}

std::vector<Link*> DynamicDB::getAllLinks() {
    std::vector<Link*> result;
    for (const auto& [port, link] : links_.byPort()) {
        const UID uid = link->getDeviceUid();
        if (isLinkDeviceType(uid.getType())) {
            result.push_back(link);
        } else {
            DbLog() << "DynamicDB::getAllLinks() - Invalid device " << uid << " on port 0x"
                    << Hex{port};
        }
    }
    printLinks();
    return result;
}

// Scans in port order and stops at the first match, so a unit cabled on ports 3 and 5 gives 3.
// Links without a device are passed over, and 0 stands for not found.
int DynamicDB::getPortOfDevice(const UID& uid) const {
    for (const auto& [port, link] : links_.byPort()) {
        if (link->getDevice() != nullptr && link->getDevice()->getUid() == uid) return port;
    }
    return 0;
}

int DynamicDB::decrementLinkCount(int port) {
    Link* link = links_.find(port);
    if (link == nullptr) {
        DbLog() << "DynamicDB::decrementLinkCount - invalid link object";
        return 0;
    }
    link->decrementCount();
    DbLog() << "DynamicDB::decrementLinkCount - link now " << *link;
    return 1;
}

// A 0 means either a Link in use or no Link at all, so it does not prove that the port is
// occupied.
int DynamicDB::linkUnused(int port) {
    const Link* link = links_.find(port);
    if (link == nullptr) {
        DbLog() << "DynamicDB::linkUnused - invalid link object";
        return 0;
    }
    return link->isUnused() ? 1 : 0;
}

// The first value says whether the UID may be used. Port 0 stands for no route and gets a trace
// line of its own, but the answer is the same as for a port without a Link.
std::pair<int, UID> DynamicDB::getCipUidFromLink(int port) {
    if (port == 0) {
        DbLog() << "DynamicDB::getCipUidFromLink - no switch exists ";
        return {0, UID()};
    }
    const Link* link = links_.find(port);
    if (link == nullptr) {
        DbLog() << "DynamicDB::getCipUidFromLink - invalid link object";
        return {0, UID()};
    }
    return {1, link->getCipUid()};
}

std::pair<int, UID> DynamicDB::getRemoteUidFromLink(int port) {
    const Link* link = links_.find(port);
    if (link == nullptr || link->getDevice() == nullptr) {
        DbLog() << "DynamicDB::getRemoteUidFromLink - invalid link object";
        return {0, UID()};
    }
    return {1, link->getDevice()->getUid()};
}

int DynamicDB::getBiosPortOfCip(const UID& cip) const {
    for (const auto& [port, link] : links_.byPort()) {
        // The port must be on the CIP side, its Link must carry this CIP and the Link's state must
        // be BIOS. The lowest such port wins, and 0 is returned when there is none.
        if (isCipSidePort(port) && link->getCipUid() == cip && link->getState() == Link::BIOS)
            return port;
    }
    return 0;
}

void DynamicDB::printLinks() const {
    DbLog log;
    log << "Current Links are : ";
    for (const auto& entry : links_.byPort()) log << "\n" << *entry.second;
}

// Units cabled directly. Each is checked against its table before its Link
// is offered to the links table, and entered only once that took it.

int DynamicDB::addConnectedCip(int port, Link* link) {
    const UID uid = link->getDeviceUid();
    // One cable per CIP: a second Link for a known UID is refused even on a free port. On this
    // refusal, as on the one for an occupied port, neither table has changed and the Link is still
    // the caller's.
    if (connectedCips_.contains(uid)) {
        DbLog() << "DynamicDB::addConnectedCip - "
                << "a cip already exists with UID: " << uid;
        return 0;
    }
    if (addLink(port, link) == 0) return 0;
    connectedCips_.add(uid, link);
    DbLog log;
    log << "Connected cips are : ";
    listUids(log, connectedCips_);
    return 1;
}

int DynamicDB::addConnectedDov(int port, Link* link) {
    const UID uid = link->getDeviceUid();
    if (connectedDovs_.contains(uid)) {
        DbLog log;
        log << "DynamicDB::addConnectedDov - Dov already exists with uid " << uid
            << " Connected dovs are ";
        listUids(log, connectedDovs_);
        return 0;
    }
    if (addLink(port, link) == 0) return 0;
    connectedDovs_.add(uid, link);
    DbLog log;
    log << "DynamicDB::addConnectedDov - Ok connected dovs are : ";
    listUids(log, connectedDovs_);
    return 1;
}

// Unlike the CIP and DOV versions there is no check for a known UID, because one Kel may be cabled
// several times; only a wrong type or an occupied port refuses it.
int DynamicDB::addConnectedKel(int port, Link* link) {
    const UID uid = link->getDeviceUid();
    if (!uid.isKel()) {
        DebugLog(Debug::CRITICAL_ERRORS) << "DynamicDB::addConnectedKel - trying to "
                                         << "add a Non-Kel to the connected Kel list: " << uid;
        return 0;
    }
    if (addLink(port, link) == 0) return 0;
    connectedKels_.add(uid, link);
    const size_t downstream = getDownstreamKelLinks().size();
    const size_t upstream = getUpstreamKelLinks().size();
    if (downstream != 0) DbLog() << " Number of Downstream Kel's is " << downstream;
    if (upstream != 0) DbLog() << " Number of Upstream Kel's is " << upstream;
    return 1;
}

int DynamicDB::removeConnectedCip(Link* link) {
    if (connectedCips_.remove(link)) return 1;
    DbLog() << "DynamicDB::removeConnectedCip - failed ";
    return 0;
}

int DynamicDB::removeConnectedDov(Link* link) {
    if (connectedDovs_.remove(link)) return 1;
    DbLog() << "DynamicDB::removeConnectedDov - failed ";
    return 0;
}

int DynamicDB::removeConnectedKel(Link* link) {
    if (connectedKels_.remove(link)) return 1;
    DbLog() << "DynamicDB::removeConnectedKel - failed ";
    return 0;
}

Link* DynamicDB::getConnectedCip(const UID& cip) {
    Link* link = connectedCips_.find(cip);
    if (link == nullptr) {
        DbLog() << "DynamicDB::getConnectedCip - "
                << "no cip exists with uid: " << cip;
    }
    return link;
}

Link* DynamicDB::getConnectedDov(const UID& dov) {
    Link* link = connectedDovs_.find(dov);
    if (link == nullptr) {
        DbLog() << "DynamicDB::getConnectedDov  -"
                << " no dov exists with UID: " << dov;
    }
    return link;
}

Device* DynamicDB::getKelDevice(const UID& kel) const {
    const Link* link = connectedKels_.find(kel);
    return link != nullptr ? link->getDevice() : nullptr;
}

std::pair<int, UnicodeString> DynamicDB::getLocalCipName(const UID& cip) {
    // getConnectedCip traces a miss itself, so an unknown CIP leaves two lines in the trace. The
    // text paired with 0 is a placeholder, so test the first value before using the name.
    const Link* link = getConnectedCip(cip);
    if (link == nullptr || link->getDevice() == nullptr) {
        DbLog() << "DynamicDB::getLocalCipName - invalid link object";
        return {0, UnicodeString(std::string("Nothing"))};
    }
    return {1, link->getDevice()->getName()};
}

std::vector<int> DynamicDB::getCipPorts() const {
    return portsOf(connectedCips_.links());
}

std::vector<int> DynamicDB::getDovPorts() const {
    return portsOf(connectedDovs_.links());
}

std::vector<Link*> DynamicDB::getCipLinks() const {
    return connectedCips_.links();
}

std::vector<Link*> DynamicDB::getDovLinks() const {
    return connectedDovs_.links();
}

std::vector<int> DynamicDB::getKelPorts() const {
    return portsOf(connectedKels_.firstLinks());
}

std::vector<Link*> DynamicDB::getUpstreamKelLinks() const {
    std::vector<Link*> result;
    for (Link* link : connectedKels_.firstLinks()) {
        if (isDovSidePort(link->getPort())) result.push_back(link);
    }
    return result;
}

// Links in use come first and unused ones last, so a walk from the front meets busy cables before
// free ones. Used links are pushed to the front, which reverses their order: if the table gives
// used 1, unused 2, used 3 and unused 4, the result is 3, 1, 2, 4.
std::deque<Link*> DynamicDB::getDownstreamKelLinks() const {
    std::deque<Link*> result;
    for (Link* link : connectedKels_.links()) {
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
    for (const auto& [uid, link] : connectedCips_.byUid()) {
        uids.push_back(uid);
        // An empty name is stored when the device is missing, since the two vectors must grow
        // together for an index to match name and UID. They are appended to, not cleared, with
        // local CIPs ahead of remote ones.
        names.push_back(link->getDevice() != nullptr ? link->getDevice()->getName()
                                                     : UnicodeString());
    }
    for (const auto& [uid, name] : remoteCips_.all()) {
        uids.push_back(uid);
        names.push_back(name);
    }
}

// CIPs reported by cascaded units.

int DynamicDB::remoteCipConnected(int port, const UID& cip, const UnicodeString& name) {
    // A known CIP only earns a trace line; the report still goes on to add(), which is handed the
    // device it came through this time.
    if (remoteCips_.contains(cip)) {
        DbLog() << "DynamicDB::remoteCipConnected  -"
                << "  a cip already exists with UID: " << cip;
    }
    const Link* link = links_.find(port);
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
    remoteCips_.add(cip, name, link->getDevice());
    return 1;
}

// The port is turned into the cascaded unit's device, and the withdrawal names that device as well
// as the CIP, so a report is taken back on behalf of the unit on that port.
void DynamicDB::remoteCipDisconnected(int port, const UID& cip) {
    const Link* link = links_.find(port);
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
    remoteCips_.withdraw(cip, kel);
}

std::vector<DynamicDB::RemoteCip> DynamicDB::getRemoteCips() const {
    return remoteCips_.all();
}

std::vector<DynamicDB::RemoteCip> DynamicDB::getRemoteCipsOfKel(const UID& kel) const {
    return remoteCips_.ofKel(kel);
}

std::vector<DynamicDB::RemoteCip> DynamicDB::removeRemoteCipsOfKel(const UID& kel) {
    return remoteCips_.removeOfKel(kel);
}

// Switched routes.

void DynamicDB::removeSwitchedRoute(int inPort) {
    if (!switchedRoutes_.remove(inPort)) {
        DbLog() << "DynamicDB::removeSwitchedRoute - no route for port 0x" << Hex{inPort};
    }
}

int DynamicDB::getSwitchedOutPort(int inPort) const {
    return switchedRoutes_.outputOf(inPort);
}

std::vector<int> DynamicDB::getSwitchedInPorts(int outPort) const {
    return switchedRoutes_.inputsOf(outPort);
}

void DynamicDB::listSwitchedRoutes(DebugLog& log, const char* between, const char* after) const {
    log << "number of switches made is " << switchedRoutes_.byInput().size();
    for (const auto& [in, out] : switchedRoutes_.byInput()) {
        log << "\n DovSide 0x" << Hex{in} << between << Hex{out} << after;
    }
}

int DynamicDB::inPortSwitched(int inPort) const {
    DbLog log;
    log << "DynamicDB::inPortSwitched  - ";
    listSwitchedRoutes(log, "<->0x", " CipSide ");
    return switchedRoutes_.isSwitched(inPort) ? 1 : 0;
}

int DynamicDB::outPortSwitched(int outPort) const {
    DbLog log;
    log << "DynamicDB::outPortSwitched  - ";
    listSwitchedRoutes(log, " <->0x", " CipSide");
    // Several inputs may share one output, so the test is whether its list of inputs is empty.
    return switchedRoutes_.inputsOf(outPort).empty() ? 0 : 1;
}

// User stations whose route runs through this unit.

void DynamicDB::listDovsUsingLinks(DebugLog& log, const char* dovText, const char* portText) const {
    for (const auto& [dov, use] : dovsUsingLinks_.byDov()) {
        log << "\n" << dovText << dov << portText << Hex{use.inPort} << " using ";
        // The pointer is followed here, so an entry must not outlive its Link; removeLink keeps to
        // that by dropping the entries first. A null link is possible, as addDovUsingLink stores
        // whatever pointer it is given.
        if (use.link != nullptr) log << *use.link;
    }
}

int DynamicDB::addDovUsingLink(const UID& dov, int inPort, Link* outLink) {
    if (!dovsUsingLinks_.add(dov, inPort, outLink)) {
        DbLog() << "DynamicDB::addDovUsingLink - An entry already "
                << "exists for this UID: " << dov;
        return 0;
    }
    DbLog log;
    log << "DynamicDB::addDovUsingLink - now Dovs using links are ";
    listDovsUsingLinks(log, " Dov ", " on InPort 0x");
    return 1;
}

// The input must match the stored one: for a station recorded on input 2, a removal for input 4
// changes nothing and returns 0, so a late removal cannot undo a newer route on another input.
int DynamicDB::removeDovUsingLink(const UID& dov, int inPort) {
    const bool removed = dovsUsingLinks_.remove(dov, inPort);
    DbLog log;
    log << "DynamicDB::removeDovUsingLink - remaining Dovs using links are ";
    listDovsUsingLinks(log, " Dov", " Port 0x");
    return removed ? 1 : 0;
}

int DynamicDB::removeAllDovsUsingLink(int inPort) {
    const int removed = dovsUsingLinks_.removeAllOn(inPort);
    DbLog log;
    log << "DynamicDB::removeAllDovsUsingLink - removed " << removed
        << " remaining DovUsingLinks are ";
    listDovsUsingLinks(log, " Dov", " Port 0x");
    return removed;
}

int DynamicDB::isDovUsingLink(const UID& dov, int outPort) const {
    const bool using_ = dovsUsingLinks_.uses(dov, outPort);
    DbLog log;
    log << "DynamicDB::isDovUsingLink  - for Dov " << dov << " on port 0x" << Hex{outPort}
        << " Existing Dovs using links are:";
    listDovsUsingLinks(log, " Dov ", " on inPort 0x");
    log << "\nDynamicDB::isDovUsingLink  - " << (using_ ? "Yes" : "No");
    return using_ ? 1 : 0;
}

// With no user the result is an empty UID, which the caller has to tell apart from a station by
// comparing with UID().
UID DynamicDB::getFirstDovUsingLink(int outPort) const {
    const std::optional<UID> dov = dovsUsingLinks_.firstUsing(outPort);
    if (dov) return *dov;
    DbLog() << "DynamicDB::getFirstDovUsingLink - could not find one !";
    return UID();
}

std::vector<UID> DynamicDB::getDovsUsingInPort(int inPort) const {
    return dovsUsingLinks_.comingInOn(inPort);
}

Link* DynamicDB::getLinkOfDov(const UID& dov) const {
    return dovsUsingLinks_.linkOf(dov);
}
