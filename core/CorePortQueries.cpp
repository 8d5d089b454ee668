/*
 * Passes each port question straight to the singleton that holds the answer, keeping no state.
 */
#include "core/CorePortQueries.h"

#include "core/PortScanner.h"
#include "core/RouteHandler.h"

int CorePortQueries::isConnected(int port) {
    return PortScanner::instance().isConnected(port);
}

int CorePortQueries::getPodPort(int port) {
    return RouteHandler::instance().podPorts().get(port);
}
