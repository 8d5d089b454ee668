#pragma once

#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "comms/MutexObject.h"
#include "comms/Port.h"
#include "core/CipPortState.h"

// The hot-plug thread's view of the unit's cables: which ports have a cable,
// which CIP-side ports have named their device, the port LEDs, and the
// per-port scan enables. Cables are read through /dev/di, LEDs set through
// /dev/led. Each call into discovery or the live database is made under the
// core lock; the connection query of the CIP-side link master takes none.
// Built on first use, after start-up gave the database the unit's ports.
class PortScanner {
public:
    static PortScanner& instance();
    PortScanner(const PortScanner&) = delete;
    PortScanner& operator=(const PortScanner&) = delete;
    ~PortScanner();

    // Every port LED on, a pause of that many seconds, every LED off. The
    // pause is a cancellation point even for a caller that keeps cancellation
    // off; the LEDs then stay on.
    void ledTest(std::uint8_t seconds);
    // Pings every CIP-side port with a cable, before the hot-plug thread
    // runs; the number of such ports.
    std::uint8_t doInitialCipSideScan();
    // The hot-plug thread's id, or 0 when it could not be made.
    pthread_t startHotPlugHandler();
    // Orderly shutdown: the hot-plug thread is cancelled at the top of its
    // next pass and joined.
    void stopHotPlugHandler();
    // One pass of the hot-plug thread: both sides' cables, then the re-pings.
    void hotPlugPass();

    // A port left out of scanning is neither found nor lost. 1 done, 0 refused.
    int disableScanOnPort(int port);
    int enableScanOnPort(int port);
    // Whether the CIP-side link master may use the port: a port left out of
    // scanning counts as connected; otherwise its cable, read now.
    int isConnected(int port);

    // Device discovery's reports: the device on the port has named itself;
    // the CIP-side port's cable is gone.
    void setNameReceived(int port);
    void clearPortState(int port);

    // The state print of every CIP-side port past NONE.
    void CipPortStates();

    // What the scanner holds now, for the start-up trace and the tests.
    std::vector<int> connectedPorts() const;
    CipPortState cipPortState(int port) const;

private:
    PortScanner();

    static void* hotPlugThreadEntry(void* scanner);
    void hotPlugHandler();
    void dovSidePass();
    void cipSidePass();
    void checkCipPortStates();
    // True when a DOV-side port lost under an upstream unit is kept for the
    // next pass: the pod of its route was taken away instead.
    bool keepForPodRemoval(int port);

    void setLed(int port, int status);
    // (ok, connected): ok when the cable could be read.
    std::pair<int, int> isPortConnected(int port, bool cipSide);
    int scanAllowedOnPort(int index, bool dovSide);
    int setScanOnPort(int port, int enabled);

    bool listed(int port) const;
    void addConnected(int port);
    void removeConnected(int port);

    const PortMap ports_;

    MutexObject threadLock_;
    pthread_t hotPlugThread_{};
    bool threadRecorded_ = false;

    // Held for each whole pass and for the initial scan.
    MutexObject allowScan_;
    // Guards the scan enables; nothing else is taken while it is held.
    MutexObject specificPort_;
    std::vector<int> dovScanEnabled_;
    std::vector<int> cipScanEnabled_;

    // A leaf: guards the connected ports and the CIP-side records, which the
    // hot-plug thread and discovery (on the communications thread) change.
    mutable std::mutex stateLock_;
    std::vector<int> connectedPorts_;
    std::vector<CipPortState> cipPortStates_;
};
