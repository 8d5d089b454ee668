#include "core/PortScanner.h"

PortScanner& PortScanner::instance() {
    static PortScanner scanner;
    return scanner;
}

void PortScanner::setNameReceived(int) {}

void PortScanner::clearPortState(int) {}
