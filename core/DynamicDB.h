#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "comms/Port.h"
#include "core/ConnectedUnitTable.h"
#include "core/LinkTable.h"
#include "core/LinkUserTable.h"
#include "core/RemoteCipTable.h"
#include "core/SwitchedRouteTable.h"
#include "dezedu/Device.h"
#include "dezedu/Link.h"
#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

class DebugLog;

// The unit's live picture of what is attached: the Link on each port, the
// units cabled directly, the CIPs reachable through cascaded units, the
// switched routes and the user stations whose route runs through a link.
// Built empty; the caller holds the core lock around every operation.
//
// The links table owns its Links: the add operations take a Link over only
// when they report success, and removeLink deletes it (giving back its Device
// reference), taking the stations that left by it out of the users of links.
// The other tables borrow Link and Device pointers that the callers take out
// before the Link goes.
class DynamicDB {
public:
    using RemoteCip = RemoteCipTable::RemoteCip;

    static DynamicDB& instance();
    DynamicDB(const DynamicDB&) = delete;
    DynamicDB& operator=(const DynamicDB&) = delete;

    // The unit's ports, which every port class answer reads; none until set.
    void setPortMap(const PortMap& ports) { ports_ = ports; }
    const PortMap& getPortMap() const { return ports_; }

    // Links.
    int addLink(int port, Link* link);
    Link* getLink(int port);
    int removeLink(int port);
    std::vector<Link*> getAllLinks();
    int getPortOfDevice(const UID& uid) const;
    int decrementLinkCount(int port);
    int linkUnused(int port);
    std::pair<int, UID> getCipUidFromLink(int port);
    std::pair<int, UID> getRemoteUidFromLink(int port);
    int getBiosPortOfCip(const UID& cip) const;
    void printLinks() const;

    // Units cabled directly.
    int addConnectedCip(int port, Link* link);
    int addConnectedDov(int port, Link* link);
    int addConnectedKel(int port, Link* link);
    int removeConnectedCip(Link* link);
    int removeConnectedDov(Link* link);
    int removeConnectedKel(Link* link);
    Link* getConnectedCip(const UID& cip);
    Link* getConnectedDov(const UID& dov);
    Device* getKelDevice(const UID& kel) const;
    int isConnectedCip(const UID& uid) const { return connectedCips_.contains(uid) ? 1 : 0; }
    int isConnectedDov(const UID& uid) const { return connectedDovs_.contains(uid) ? 1 : 0; }
    int isConnectedKel(const UID& uid) const { return connectedKels_.contains(uid) ? 1 : 0; }
    int countKelConnections(const UID& kel) const { return connectedKels_.cables(kel); }
    std::pair<int, UnicodeString> getLocalCipName(const UID& cip);
    std::vector<int> getCipPorts() const;
    std::vector<int> getDovPorts() const;
    std::vector<Link*> getCipLinks() const;
    std::vector<Link*> getDovLinks() const;
    std::vector<int> getKelPorts() const;
    std::vector<Link*> getUpstreamKelLinks() const;
    std::deque<Link*> getDownstreamKelLinks() const;
    void getAllCips(std::vector<UnicodeString>& names, std::vector<UID>& uids) const;

    // CIPs reported by cascaded units.
    int remoteCipConnected(int port, const UID& cip, const UnicodeString& name);
    void remoteCipDisconnected(int port, const UID& cip);
    void setRemoteCipName(const UID& cip, const UnicodeString& name) {
        remoteCips_.setName(cip, name);
    }
    int isRemoteCip(const UID& cip) const { return remoteCips_.contains(cip) ? 1 : 0; }
    std::vector<RemoteCip> getRemoteCips() const;
    std::vector<RemoteCip> getRemoteCipsOfKel(const UID& kel) const;
    std::vector<RemoteCip> removeRemoteCipsOfKel(const UID& kel);

    // Switched routes: DOV-side input to CIP-side output.
    void addSwitchedRoute(int inPort, int outPort) { switchedRoutes_.add(inPort, outPort); }
    void removeSwitchedRoute(int inPort);
    int getSwitchedOutPort(int inPort) const;
    std::vector<int> getSwitchedInPorts(int outPort) const;
    int inPortSwitched(int inPort) const;
    int outPortSwitched(int outPort) const;

    // User stations whose route runs through this unit.
    int addDovUsingLink(const UID& dov, int inPort, Link* outLink);
    int removeDovUsingLink(const UID& dov, int inPort);
    int removeAllDovsUsingLink(int inPort);
    int isDovUsingLink(const UID& dov, int outPort) const;
    UID getFirstDovUsingLink(int outPort) const;
    // The stations whose route comes in through the input, in UID order.
    std::vector<UID> getDovsUsingInPort(int inPort) const;
    Link* getLinkOfDov(const UID& dov) const;

    // Port classes of this unit.
    int isDovSidePort(int port) const { return ports_.port(port).side() == Port::DOV ? 1 : 0; }
    int isCipSidePort(int port) const { return ports_.port(port).side() == Port::CIP ? 1 : 0; }

private:
    DynamicDB() = default;
    ~DynamicDB() = default;

    // Each station using a link on a line of its own.
    void listDovsUsingLinks(DebugLog& log, const char* dovText, const char* portText) const;
    // Each switched route on a line of its own.
    void listSwitchedRoutes(DebugLog& log, const char* between, const char* after) const;

    PortMap ports_{0, 0};
    RemoteCipTable remoteCips_;
    ConnectedUnitTable connectedCips_{ConnectedUnitTable::ONE_CABLE};
    ConnectedUnitTable connectedDovs_{ConnectedUnitTable::ONE_CABLE};
    ConnectedUnitTable connectedKels_{ConnectedUnitTable::SEVERAL_CABLES};
    LinkTable links_;
    SwitchedRouteTable switchedRoutes_;
    LinkUserTable dovsUsingLinks_;
};
