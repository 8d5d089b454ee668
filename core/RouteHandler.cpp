#include "core/RouteHandler.h"

#include <algorithm>

#include "core/DynamicDB.h"
#include "diag/DebugLog.h"

RouteHandler& RouteHandler::instance() {
    static RouteHandler handler;
    return handler;
}

int RouteHandler::isRoutePossible(int port, const UID& cip) {
    const UID kel = DynamicDB::instance().getRemoteUidFromLink(port).second;
    const std::vector<DynamicDB::RemoteCip> cips = DynamicDB::instance().getRemoteCipsOfKel(kel);
    DebugLog(Debug::ROUTES) << "RouteHandler::isRoutePossible - available through Kel " << kel << " are "
                            << std::dec << cips.size() << " cips";
    return std::any_of(cips.begin(), cips.end(),
                       [&cip](const DynamicDB::RemoteCip& remote) { return remote.first == cip; })
               ? 1
               : 0;
}
