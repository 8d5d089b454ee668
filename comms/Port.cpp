/*
 * Converts between the unit's flat port numbers and a side with an index, in both directions.
 * PortMap::port also checks the number against the link counts of the unit, while Port::number
 * does the plain arithmetic back.
 */
#include "comms/Port.h"

#include <algorithm>

int Port::number() const {
    switch (side_) {
        case DOV:
            return 1 + index_;
        case CIP:
            return FIRST_CIP_NUMBER + index_;
        case UDP:
            return UDP_NUMBER;
        case TCP:
            return TCP_NUMBER;
        case NONE:
            break;
    }
    // For NONE the index is the rejected number, so port(200).number() still gives 200 for a log
    // line.
    return index_;
}

std::string Port::nodePath() const {
    if (side_ == DOV) return "/dev/dlout" + std::to_string(index_);
    if (side_ == CIP) return "/dev/dlin" + std::to_string(index_);
    return {};
}

int Port::ledIndex() const {
    if (side_ == DOV) return number() + 31;
    if (side_ == CIP) return index_;
    return -1;
}

PortMap::PortMap(int dovPorts, int cipPorts)
    : dov_(std::clamp(dovPorts, 0, Port::MAX_DOV)), cip_(std::clamp(cipPorts, 0, Port::MAX_CIP)) {}

Port PortMap::port(int number) const {
    if (number >= 1 && number <= dov_) return Port::dovSide(number - 1);
    if (number == Port::UDP_NUMBER) return Port::udp();
    if (number == Port::TCP_NUMBER) return Port::tcp();
    // With 4 CIP-side links, 129 to 132 become indices 0 to 3, and 133 falls through to NONE.
    if (number >= Port::FIRST_CIP_NUMBER && number < Port::FIRST_CIP_NUMBER + cip_) {
        return Port::cipSide(number - Port::FIRST_CIP_NUMBER);
    }
    return Port::none(number);
}
