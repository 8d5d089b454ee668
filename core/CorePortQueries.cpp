#include "core/CorePortQueries.h"

#include "core/RouteHandler.h"

int CorePortQueries::isConnected(int) {
    return 1;
}

int CorePortQueries::getPodPort(int port) {
    return RouteHandler::instance().podPorts().get(port);
}
