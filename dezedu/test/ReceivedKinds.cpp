#include "ReceivedKinds.h"

#include "dezedu/CipStatus.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/ConfigureUid.h"
#include "dezedu/Control.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserData.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/DevicePing.h"
#include "dezedu/Event.h"
#include "dezedu/LinkReport.h"
#include "dezedu/Peripheral.h"
#include "dezedu/Ps2Status.h"
#include "dezedu/Ps2Stream.h"
#include "dezedu/RouteInfoPending.h"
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
#include "dezedu/SystemInfo.h"
#include "dezedu/SystemLogin.h"
#include "dezedu/SystemUser.h"
#include "dezedu/Transfer.h"

namespace dezedutest {

namespace {

template <class Kel, class Message>
ReceivedKind kind(const char* name, int layoutSize) {
    return {
        name, Message::TYPE, layoutSize,
        [](const WireBytes& bytes) { return std::make_unique<Kel>(bytes); },
        [](std::ostream& os, const Packet& packet) { os << static_cast<const Message&>(packet); }};
}

template <class Message>
ReceivedKind peripheral(const char* name, int layoutSize) {
    return kind<Concrete<Message>, Message>(name, layoutSize);
}

}  // namespace

const std::vector<ReceivedKind>& receivedKinds() {
    static const std::vector<ReceivedKind> kinds = {
        kind<RouteRequestKel, RouteRequest>("RouteRequest", 22),
        kind<RouteInfoKel, RouteInfo>("RouteInfo", 30),
        kind<RouteRefuseKel, RouteRefuse>("RouteRefuse", 38),
        kind<RouteInfoPendingKel, RouteInfoPending>("RouteInfoPending", 21),
        kind<RouteUnlockKel, RouteUnlock>("RouteUnlock", 21),
        kind<RouteRemoveKel, RouteRemove>("RouteRemove", 36),
        kind<RoutePodKel, RoutePod>("RoutePod", 21),
        kind<RouteAddKel, RouteAdd>("RouteAdd", 30),
        kind<CipStatusKel, CipStatus>("CipStatus", 8),
        kind<CipReplyKel, CipReply>("CipReply", 8),
        kind<DevicePingKel, DevicePing>("DevicePing", 4),
        kind<DeviceEchoKel, DeviceEcho>("DeviceEcho", 13),
        kind<ControlKel, Control>("Control", 21),
        kind<StatusRequestKel, StatusRequest>("StatusRequest", 21),
        kind<DatabaseKel, Database>("Database", 21),
        kind<DatabaseResultKel, DatabaseResult>("DatabaseResult", 22),
        kind<DatabaseNewUserKel, DatabaseNewUser>("DatabaseNewUser", 81),
        kind<DatabaseUpdateUserKel, DatabaseUpdateUser>("DatabaseUpdateUser", 111),
        kind<DatabaseDeleteUserKel, DatabaseDeleteUser>("DatabaseDeleteUser", 50),
        kind<DatabaseUpdateNameKel, DatabaseUpdateName>("DatabaseUpdateName", 58),
        kind<DatabaseRightsKel, DatabaseRights>("DatabaseRights", 52),
        kind<DatabaseRightsNetKel, DatabaseRightsNet>("DatabaseRightsNet", 50),
        kind<DatabaseUserListKel, DatabaseUserList>("DatabaseUserList", 205),
        kind<DatabaseUserListNetKel, DatabaseUserListNet>("DatabaseUserListNet", 20),
        kind<DatabaseServerListKel, DatabaseServerList>("DatabaseServerList", 212),
        kind<DatabaseServerListNetKel, DatabaseServerListNet>("DatabaseServerListNet", 20),
        kind<DatabaseUserDataKel, DatabaseUserData>("DatabaseUserData", 51),
        kind<ConfigureKel, Configure>("Configure", 22),
        kind<ConfigureNameKel, ConfigureName>("ConfigureName", 51),
        kind<ConfigureSunKel, ConfigureSun>("ConfigureSun", 22),
        kind<ConfigureUidKel, ConfigureUid>("ConfigureUid", 29),
        kind<ConfigureActiveTimeKel, ConfigureActiveTime>("ConfigureActiveTime", 22),
        kind<ConfigureDebugKel, ConfigureDebug>("ConfigureDebug", 22),
        kind<KelReportKel, KelReport>("KelReport", 142),
        kind<KelReportNetKel, KelReportNet>("KelReportNet", 20),
        kind<DovReportKel, DovReport>("DovReport", 76),
        kind<EventUserKel, EventUser>("EventUser", 89),
        kind<EventDeviceKel, EventDevice>("EventDevice", 59),
        kind<EventNameKel, EventName>("EventName", 127),
        kind<EventPasswordKel, EventPassword>("EventPassword", 149),
        kind<EventSwitchKel, EventSwitch>("EventSwitch", 118),
        kind<SystemKel, System>("System", 22),
        kind<SystemResultKel, SystemResult>("SystemResult", 22),
        kind<SystemLoginQueryKel, SystemLoginQuery>("SystemLoginQuery", 86),
        kind<SystemLoginResponseKel, SystemLoginResponse>("SystemLoginResponse", 57),
        kind<SystemUserStatusKel, SystemUserStatus>("SystemUserStatus", 60),
        kind<SystemDismissUserKel, SystemDismissUser>("SystemDismissUser", 80),
        kind<SystemDismissServerKel, SystemDismissServer>("SystemDismissServer", 58),
        kind<SystemDiscoveryKel, SystemDiscovery>("SystemDiscovery", 27),
        kind<SystemInfoKel, SystemInfo>("SystemInfo", 130),
        kind<SystemAutoLoginKel, SystemAutoLogin>("SystemAutoLogin", 22),
        kind<TransferExceptionKel, TransferException>("TransferException", 9),
        kind<TransferRequestKel, TransferRequest>("TransferRequest", 7),
        kind<TransferSendKel, TransferSend>("TransferSend", 7),
        kind<TransferExceptionUidKel, TransferExceptionUid>("TransferExceptionUid", 25),
        kind<TransferRequestUidKel, TransferRequestUid>("TransferRequestUid", 23),
        kind<TransferSendUidKel, TransferSendUid>("TransferSendUid", 23),
        kind<SoftwareUpgradeKel, SoftwareUpgrade>("SoftwareUpgrade", 29),
        peripheral<Ps2StatusRequest>("Ps2StatusRequest", 4),
        peripheral<Ps2StatusResponse>("Ps2StatusResponse", 13),
        peripheral<ServerPowerStatus>("ServerPowerStatus", 5),
        peripheral<Ps2FlushBuffers>("Ps2FlushBuffers", 5),
        peripheral<Ps2DataStream>("Ps2DataStream", 5),
        peripheral<KeyboardConfigRequest>("KeyboardConfigRequest", 4),
        peripheral<MouseConfigRequest>("MouseConfigRequest", 4),
        peripheral<Ps2CommandStream>("Ps2CommandStream", 5),
        peripheral<KeyboardReleaseAllKeys>("KeyboardReleaseAllKeys", 4),
        peripheral<KeyboardModeControl>("KeyboardModeControl", 6),
        peripheral<KeyboardLedControl>("KeyboardLedControl", 5),
        peripheral<KeyboardTypematicRate>("KeyboardTypematicRate", 5),
        peripheral<MouseModeControl>("MouseModeControl", 6),
        peripheral<MouseSampleControl>("MouseSampleControl", 5),
        peripheral<MouseResolutionControl>("MouseResolutionControl", 5),
        peripheral<MouseScaleControl>("MouseScaleControl", 5),
        peripheral<MouseResyncCommand>("MouseResyncCommand", 4),
        peripheral<MouseTransmitConfirm>("MouseTransmitConfirm", 4),
        peripheral<ToneRequest>("ToneRequest", 5),
        kind<ToneSequenceRequestKel, ToneSequenceRequest>("ToneSequenceRequest", 5),
        kind<PeripheralStatusRequestKel, PeripheralStatusRequest>("PeripheralStatusRequest", 20),
        kind<Ps2PeripheralStatusKel, Ps2PeripheralStatus>("Ps2PeripheralStatus", 29),
    };
    return kinds;
}

}  // namespace dezedutest
