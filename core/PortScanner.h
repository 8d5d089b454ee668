#pragma once

// The hot-plug thread's view of the unit's cables: which ports have a cable,
// which CIP-side ports have named their device, the port LEDs, and the
// per-port scan enables.
class PortScanner {
public:
    static PortScanner& instance();
    PortScanner(const PortScanner&) = delete;
    PortScanner& operator=(const PortScanner&) = delete;

    // Device discovery's reports: the device on the port has named itself;
    // the CIP-side port's cable is gone.
    void setNameReceived(int port);
    void clearPortState(int port);

private:
    PortScanner() = default;
};
