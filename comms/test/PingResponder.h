#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "comms/PacketSink.h"
#include "dezedu/DezeduHandlerKel.h"
#include "dezedu/UnitIdentity.h"

// The packet factory as far as these tests need it: records every packet
// with its port and answers a DevicePing with a DeviceEcho on the same port,
// sent through the messages' own sender.
class PingResponder : public PacketSink {
public:
    using Packet = std::vector<std::uint8_t>;
    static Packet ping() { return {0x70, 0x70, 0x01, 0x70}; }
    static Packet echo(int port) {
        Packet e = {0x70, 0x70, 0x0A, 0x71, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(port)};
        UnitIdentity::systemUid().getBytes(e.data() + 4);
        return e;
    }

    void createPacket(int length, int port, const std::uint8_t* bytes) override {
        Packet packet(bytes, bytes + length);
        {
            std::lock_guard<std::mutex> guard(lock_);
            received_.emplace_back(port, packet);
        }
        changed_.notify_all();
        if (packet == ping()) DezeduHandlerKel::instance().sendDeviceEcho(port);
    }

    std::vector<std::pair<int, Packet>> received() {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }
    bool waitFor(size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, timeout, [&] { return received_.size() >= n; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<int, Packet>> received_;
};
