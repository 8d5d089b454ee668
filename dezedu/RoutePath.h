#pragma once

#include <ostream>

#include "dezedu/Route.h"
#include "dezedu/UidPacket.h"

// The layout that RouteInfo and RouteAdd share: a route and the access modes
// for keyboard/mouse and video.
class RoutePath : public UidPacket {
public:
    static constexpr int STREAM_SIZE = 30;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const Route& getRoute() const { return route; }
    std::uint32_t getKeymse() const { return keymse; }
    std::uint32_t getVideo() const { return video; }
    void setRoute(const Route& value) { route = value; }
    void setKeymse(std::uint32_t value) { keymse = value; }
    void setVideo(std::uint32_t value) { video = value; }

protected:
    RoutePath(std::uint32_t type, const UID& destination, const UID& source, const Route& route,
              std::uint32_t keymse, std::uint32_t video);
    RoutePath(std::uint32_t type, const UID& destination, const Route& route, std::uint32_t keymse,
              std::uint32_t video);
    explicit RoutePath(const WireBytes& bytes);

    // " Info: " and the route with its modes.
    void printInfo(std::ostream& os) const;

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    Route route;
    std::uint32_t keymse;
    std::uint32_t video;
};

// The route found for a user station: destination the DOV, source the CIP.
class RouteInfo : public RoutePath {
public:
    static constexpr std::uint32_t TYPE = 0x52;

    RouteInfo(const UID& destination, const UID& source, const Route& route, std::uint32_t keymse,
              std::uint32_t video)
        : RoutePath(TYPE, destination, source, route, keymse, video) {}
    RouteInfo(const UID& destination, const Route& route, std::uint32_t keymse, std::uint32_t video)
        : RoutePath(TYPE, destination, route, keymse, video) {}
    explicit RouteInfo(const WireBytes& bytes) : RoutePath(bytes) {}

    friend std::ostream& operator<<(std::ostream& os, const RouteInfo& message);
};

class RouteInfoKel : public RouteInfo {
public:
    using RouteInfo::RouteInfo;
    int process() override;
};

// The route to switch on every unit of the path: destination the CIP, source the DOV.
class RouteAdd : public RoutePath {
public:
    static constexpr std::uint32_t TYPE = 0x58;

    RouteAdd(const UID& destination, const UID& source, const Route& route, std::uint32_t keymse,
             std::uint32_t video)
        : RoutePath(TYPE, destination, source, route, keymse, video) {}
    RouteAdd(const UID& destination, const Route& route, std::uint32_t keymse, std::uint32_t video)
        : RoutePath(TYPE, destination, route, keymse, video) {}
    explicit RouteAdd(const WireBytes& bytes) : RoutePath(bytes) {}

    friend std::ostream& operator<<(std::ostream& os, const RouteAdd& message);
};

class RouteAddKel : public RouteAdd {
public:
    using RouteAdd::RouteAdd;
    int process() override;
};
