/*
 * Checks that a message's process() hands the message to the handling installed for its group and
 * returns that handling's answer. Recording builds such a handling from a list of message types,
 * and expectForwarded() runs each type once with it installed and once without. Installation is
 * shared by the whole group, so a Recording must be gone before the default can answer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dezedu/CipStatus.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/ConfigureUid.h"
#include "dezedu/Control.h"
#include "dezedu/ControlMessageHandling.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseMessageHandling.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserData.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/DevicePing.h"
#include "dezedu/Event.h"
#include "dezedu/PresenceMessageHandling.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/StatusRequest.h"
#include "dezedu/System.h"
#include "dezedu/SystemDiscovery.h"
#include "dezedu/SystemLogin.h"
#include "dezedu/SystemUser.h"
#include "dezedu/UpgradeMessageHandling.h"

namespace {

// Has to differ from what the group defaults return for these messages, or the check after
// uninstalling would fail.
constexpr int HANDLED = 7;

// A handling of the group `Handling` that takes each of `Messages` itself:
// it keeps the message it was given and answers HANDLED.
template <class Handling, class... Messages>
class Recording;

// End of the recursion: holds the pointer shared by the levels above and ties installation to the
// object's lifetime. The using declaration keeps the group's process() overloads visible.
template <class Handling>
class Recording<Handling> : public Handling {
public:
    Recording() { Handling::install(this); }
    ~Recording() override { Handling::install(nullptr); }
    using Handling::process;
    const Packet* seen = nullptr;
};

// Each level overrides process() for the first type in the list and inherits the rest, so a list
// of eight types makes eight levels above the end case. Without its using declaration, this one
// override would hide the overloads of the levels below. A type that the group does not take fails
// to compile because of override.
template <class Handling, class Message, class... Rest>
class Recording<Handling, Message, Rest...> : public Recording<Handling, Rest...> {
public:
    using Recording<Handling, Rest...>::process;
    int process(const Message& message) override {
        // The base depends on the template arguments, so the member is found only through this->.
        this->seen = &message;
        return HANDLED;
    }
};

// Each message of the group, built from bytes, reaches the installed handling
// as itself, and the handling's answer is its result; uninstalled, the
// group's default answers instead.
template <class Handling, class... Messages>
void expectForwarded() {
    const std::vector<std::uint8_t> zeros(256, 0);
    const WireBytes bytes(zeros.data(), static_cast<int>(zeros.size()));
    // The copy held by the lambda is the object that is processed, so comparing addresses proves
    // that the handling got that very object and not another copy.
    auto check = [&](auto message) {
        {
            // Lives only in the inner block: its destructor uninstalls it, which the last check
            // relies on.
            Recording<Handling, Messages...> handling;
            EXPECT_EQ(HANDLED, message.process()) << typeid(message).name();
            EXPECT_EQ(&message, handling.seen) << typeid(message).name();
        }
        EXPECT_NE(HANDLED, message.process()) << typeid(message).name();
    };
    (check(Messages(bytes)), ...);
}

TEST(MessageHandling, EachForwardedMessageReachesTheHandlingOfItsGroup) {
    // Each call names one group and the messages to try with it; a message added to a group is
    // covered only once it is listed here.
    expectForwarded<RouteMessageHandling, RouteRequestKel, RouteInfoKel, RouteRefuseKel,
                    RouteUnlockKel, RouteRemoveKel, RoutePodKel, RouteAddKel, CipReplyKel>();
    expectForwarded<PresenceMessageHandling, DevicePingKel, DeviceEchoKel, ConfigureKel,
                    ConfigureNameKel, ConfigureUidKel, ConfigureDebugKel, EventDeviceKel,
                    EventNameKel>();
    expectForwarded<ControlMessageHandling, ControlKel, StatusRequestKel, SystemKel,
                    SystemLoginQueryKel, SystemDismissUserKel, SystemDismissServerKel,
                    SystemDiscoveryKel>();
    expectForwarded<DatabaseMessageHandling, DatabaseKel, DatabaseNewUserKel, DatabaseUpdateUserKel,
                    DatabaseDeleteUserKel, DatabaseUpdateNameKel, DatabaseRightsKel,
                    DatabaseRightsNetKel, DatabaseUserListNetKel, DatabaseServerListNetKel,
                    DatabaseUserDataKel>();
    expectForwarded<UpgradeMessageHandling, SoftwareUpgradeKel>();
}

}  // namespace
