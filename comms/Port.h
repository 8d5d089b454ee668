#pragma once

#include <string>

// One port number of the unit, decoded: DOV-side data links 1 to N, the UDP
// broadcast 120, the TCP client of the moment 121, CIP-side data links 129 to
// 128 + M. Every place that routes, checks or names a port asks this type.
class Port {
public:
    enum Side { NONE, DOV, UDP, TCP, CIP };

    static constexpr int UDP_NUMBER = 120;
    static constexpr int TCP_NUMBER = 121;
    static constexpr int FIRST_CIP_NUMBER = 129;
    // The data-link nodes there are: /dev/dlout0 to 15, /dev/dlin0 to 63.
    static constexpr int MAX_DOV = 16;
    static constexpr int MAX_CIP = 64;

    // The link port of an index on its side (0 is port 1, or port 129).
    static Port dovSide(int index) { return Port(DOV, index); }
    static Port cipSide(int index) { return Port(CIP, index); }
    static Port udp() { return Port(UDP, 0); }
    static Port tcp() { return Port(TCP, 0); }
    // A number that names no port of the unit.
    static Port none(int number) { return Port(NONE, number); }

    Side side() const { return side_; }
    bool valid() const { return side_ != NONE; }
    bool isLink() const { return side_ == DOV || side_ == CIP; }
    int number() const;
    // Position among the link ports of its side; 0 for the network ports.
    int index() const { return isLink() ? index_ : 0; }
    // "/dev/dloutI" on the DOV side, "/dev/dlinI" on the CIP side, else empty.
    std::string nodePath() const;
    // The first CIP-side link, port 129: the one whose silent reads are
    // marked on the debug trigger.
    bool isFirstCipSide() const { return side_ == CIP && index_ == 0; }
    // The port's LED on /dev/led: port - 129 on the CIP side, port + 31 on
    // the DOV side; -1 for a port without one.
    int ledIndex() const;

private:
    Port(Side side, int index) : side_(side), index_(index) {}

    Side side_;
    int index_;  // the number itself for NONE
};

// The ports of one unit: N DOV-side and M CIP-side links (at most 16 and 64,
// larger counts are cut to those) besides the two network ports. Given to
// the communications layer at start-up.
class PortMap {
public:
    PortMap(int dovPorts, int cipPorts);

    int dovPorts() const { return dov_; }
    int cipPorts() const { return cip_; }
    // The port a number names on this unit; side NONE when it names none.
    Port port(int number) const;

private:
    int dov_;
    int cip_;
};
