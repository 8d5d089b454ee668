#pragma once

#include "dezedu/MessageHandling.h"

class CipReplyKel;
class RouteAddKel;
class RouteInfoKel;
class RoutePodKel;
class RouteRefuseKel;
class RouteRemoveKel;
class RouteRequestKel;
class RouteUnlockKel;

// What a received route, pod or CIP message does: it goes to route handling.
// The defaults only answer 1.
class RouteMessageHandling : public MessageHandling<RouteMessageHandling> {
public:
    virtual ~RouteMessageHandling() = default;
    virtual int process(const RouteRequestKel& message);
    virtual int process(const RouteInfoKel& message);
    virtual int process(const RouteRefuseKel& message);
    virtual int process(const RouteUnlockKel& message);
    virtual int process(const RouteRemoveKel& message);
    virtual int process(const RoutePodKel& message);
    virtual int process(const RouteAddKel& message);
    virtual int process(const CipReplyKel& message);
};
