#pragma once

#include "dezedu/RouteMessageHandling.h"

// The unit's handling of received route, pod and CIP messages: each goes to
// the route handling of the switch core with the port it arrived on. Runs on
// the communications thread, under the core lock that the packet factory
// holds around each message.
class RouteHandlingKel : public RouteMessageHandling {
public:
    int process(const RouteRequestKel& message) override;
    int process(const RouteInfoKel& message) override;
    int process(const RouteRefuseKel& message) override;
    int process(const RouteUnlockKel& message) override;
    int process(const RouteRemoveKel& message) override;
    // From a DOV-side port a request for the pod, from any other a reply.
    int process(const RoutePodKel& message) override;
    int process(const RouteAddKel& message) override;
    int process(const CipReplyKel& message) override;
};
