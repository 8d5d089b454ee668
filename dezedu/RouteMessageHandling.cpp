/*
 * Supplies the default answers for received route, pod and CIP messages: each overload returns 1
 * without reading its message, so a derived handler overrides only the kinds it acts on.
 */
#include "dezedu/RouteMessageHandling.h"

int RouteMessageHandling::process(const RouteRequestKel&) {
    return 1;
}
int RouteMessageHandling::process(const RouteInfoKel&) {
    return 1;
}
int RouteMessageHandling::process(const RouteRefuseKel&) {
    return 1;
}
int RouteMessageHandling::process(const RouteUnlockKel&) {
    return 1;
}
int RouteMessageHandling::process(const RouteRemoveKel&) {
    return 1;
}
int RouteMessageHandling::process(const RoutePodKel&) {
    return 1;
}
int RouteMessageHandling::process(const RouteAddKel&) {
    return 1;
}
int RouteMessageHandling::process(const CipReplyKel&) {
    return 1;
}
