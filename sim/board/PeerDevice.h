#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"
#include "dezedu/WireBytes.h"
#include "sim/board/PeerFrame.h"

namespace sim {

// What a device at the far end of a cable says, apart from the link frames
// that carry it (see PeerLink.h): every packet it receives is recorded and
// answered as the device would, its answers and its own packets wait in its
// outbox until the link hands them over. Built from the message classes, so
// its bytes are those the unit itself would build.
class PeerDevice {
public:
    PeerDevice(const UID& uid, const UnicodeString& name, int ownPort);
    PeerDevice(const PeerDevice&) = delete;
    PeerDevice& operator=(const PeerDevice&) = delete;
    virtual ~PeerDevice() = default;

    const UID& uid() const { return uid_; }

    // The link's side: one packet arrived; the next packet to hand over,
    // and that it was handed over.
    void receive(const peer::Bytes& packet);
    std::optional<peer::Bytes> nextToSend() const;
    void handedOver();

    // Every packet received so far, and every one handed over.
    std::vector<peer::Bytes> received() const;
    std::vector<peer::Bytes> sent() const;
    // Waits until a packet of that type code was handed over (sent) or
    // received; false on time-out.
    bool waitForSent(std::uint8_t type, std::chrono::milliseconds timeout) const;
    bool waitForReceived(std::uint8_t type, std::chrono::milliseconds timeout) const;

    // The wire forms this device sends.
    peer::Bytes ping() const;
    peer::Bytes echo() const;
    peer::Bytes nameResponse(const UID& to) const;

protected:
    // Queues this device's answers to one received packet.
    virtual void answer(const peer::Bytes& packet) = 0;
    void queue(const peer::Bytes& packet);
    // The UID that asked for this device's name, when the packet asks.
    static std::optional<UID> nameRequestFrom(const peer::Bytes& packet);
    static std::uint8_t typeOf(const peer::Bytes& packet) {
        return packet.size() > 3 ? packet[3] : 0;
    }
    // The packet for a message class to read.
    static WireBytes view(const peer::Bytes& packet) {
        return WireBytes(packet.data(), static_cast<int>(packet.size()));
    }

private:
    bool waitFor(const std::vector<peer::Bytes>& log, std::uint8_t type,
                 std::chrono::milliseconds timeout) const;

    const UID uid_;
    const UnicodeString name_;
    const int ownPort_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<peer::Bytes> outbox_;
    std::vector<peer::Bytes> received_;
    std::vector<peer::Bytes> sent_;
};

// A computer's interface pod: answers a ping with its echo, a name request
// with its name (which may be empty or all blanks, as a pod that was never
// named reports it) and a status request with an idle, unlocked state. It
// never speaks first.
class CipPeer : public PeerDevice {
public:
    CipPeer(const UID& uid, const UnicodeString& name, int ownPort = 1)
        : PeerDevice(uid, name, ownPort) {}

protected:
    void answer(const peer::Bytes& packet) override;
};

// A user station: pings first, then answers the unit's ping with its echo and
// a name request with its name.
class DovPeer : public PeerDevice {
public:
    DovPeer(const UID& uid, const UnicodeString& name, int ownPort = 1);

protected:
    void answer(const peer::Bytes& packet) override;
};

// Another unit of a cascade, answering as a unit does. Above this unit (on
// one of its DOV-side ports) it pings first, as a unit's scanner pings its
// CIP-side ports; below (on a CIP-side port) it answers a ping with its echo
// and a ping back. Once the unit's echo names it, it reports every computer
// it reaches with a CIP ON EventDevice, and later ones as they come and go.
class KelPeer : public PeerDevice {
public:
    struct RemoteCip {
        UID uid;
        UnicodeString name;
    };
    enum Place { ABOVE, BELOW };

    KelPeer(const UID& uid, const UnicodeString& name, int ownPort, Place place,
            std::vector<RemoteCip> cips = {});

    // A computer behind it comes (on) or goes (off): reported at once when
    // the unit is known, otherwise with the others once it is.
    void reportCip(const RemoteCip& cip, bool on);

protected:
    void answer(const peer::Bytes& packet) override;

private:
    peer::Bytes eventDevice(const UID& unit, const RemoteCip& cip, bool on) const;

    const Place place_;
    std::mutex cipsLock_;
    std::vector<RemoteCip> cips_;
    std::optional<UID> unit_;
};

}  // namespace sim
