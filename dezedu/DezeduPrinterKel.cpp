#include "dezedu/DezeduPrinterKel.h"

#include <iostream>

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
#include "dezedu/DezeduPrintFilter.h"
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

namespace {

void printLine(const char* text) {
    std::cout << " DezeduPrinterKel : " << text << '\n';
}

void printCode(std::uint32_t type, const char* what) {
    std::cout << " DezeduPrinterKel : Packet type 0x[" << std::uppercase << std::hex << type
              << std::nouppercase << std::dec << "] " << what << '\n';
}

// A packet whose object is not of the class its code names is not printed.
template <class Message>
void printAs(const Packet& packet) {
    if (const auto* message = dynamic_cast<const Message*>(&packet)) {
        std::cout << *message;
    } else {
        printLine("print turned off for this packet ");
    }
}

bool doesNotExist(std::uint32_t type) {
    return type == 0x24 || type == 0x25 || type == 0x75 || type == 0xaa || type == 0xab;
}

}  // namespace

DezeduPrinterKel& DezeduPrinterKel::instance() {
    static DezeduPrinterKel printer;
    return printer;
}

void DezeduPrinterKel::print(const Packet* packet) const {
    if (packet == nullptr) {
        printLine("Nothing to print null pointer");
        return;
    }
    const std::uint32_t type = packet->getType();
    if (DezeduPrintFilter::isTypeOn(type) == 0) {
        printLine("print turned off for this packet ");
        return;
    }
    const Packet& p = *packet;
    switch (type) {
        case TransferException::TYPE:
            return printAs<TransferException>(p);
        case TransferRequest::TYPE:
            return printAs<TransferRequest>(p);
        case TransferSend::TYPE:
            return printAs<TransferSend>(p);
        case Ps2StatusRequest::TYPE:
            return printAs<Ps2StatusRequest>(p);
        case Ps2StatusResponse::TYPE:
            return printAs<Ps2StatusResponse>(p);
        case ServerPowerStatus::TYPE:
            return printAs<ServerPowerStatus>(p);
        case Ps2FlushBuffers::TYPE:
            return printAs<Ps2FlushBuffers>(p);
        case Ps2DataStream::TYPE:
            return printAs<Ps2DataStream>(p);
        case KeyboardConfigRequest::TYPE:
            return printAs<KeyboardConfigRequest>(p);
        case MouseConfigRequest::TYPE:
            return printAs<MouseConfigRequest>(p);
        case Ps2CommandStream::TYPE:
            return printAs<Ps2CommandStream>(p);
        case KeyboardReleaseAllKeys::TYPE:
            return printAs<KeyboardReleaseAllKeys>(p);
        case KeyboardModeControl::TYPE:
            return printAs<KeyboardModeControl>(p);
        case KeyboardLedControl::TYPE:
            return printAs<KeyboardLedControl>(p);
        case KeyboardTypematicRate::TYPE:
            return printAs<KeyboardTypematicRate>(p);
        case MouseModeControl::TYPE:
            return printAs<MouseModeControl>(p);
        case MouseSampleControl::TYPE:
            return printAs<MouseSampleControl>(p);
        case MouseResolutionControl::TYPE:
            return printAs<MouseResolutionControl>(p);
        case MouseScaleControl::TYPE:
            return printAs<MouseScaleControl>(p);
        case MouseResyncCommand::TYPE:
            return printAs<MouseResyncCommand>(p);
        case MouseTransmitConfirm::TYPE:
            return printAs<MouseTransmitConfirm>(p);
        case ToneRequest::TYPE:
            return printAs<ToneRequest>(p);
        case ToneSequenceRequest::TYPE:
            return printAs<ToneSequenceRequest>(p);
        case Control::TYPE:
            return printAs<Control>(p);
        case StatusRequest::TYPE:
            return printAs<StatusRequest>(p);
        case DovReport::TYPE:
            return printAs<DovReport>(p);
        case KelReport::TYPE:
            return printAs<KelReport>(p);
        case KelReportNet::TYPE:
            return printAs<KelReportNet>(p);
        case SoftwareUpgrade::TYPE:
            return printAs<SoftwareUpgrade>(p);
        case RouteRequest::TYPE:
            return printAs<RouteRequest>(p);
        case RouteInfo::TYPE:
            return printAs<RouteInfo>(p);
        case RouteRefuse::TYPE:
            return printAs<RouteRefuse>(p);
        case RouteInfoPending::TYPE:
            return printAs<RouteInfoPending>(p);
        case RouteUnlock::TYPE:
            return printAs<RouteUnlock>(p);
        case RouteRemove::TYPE:
            return printAs<RouteRemove>(p);
        case RoutePod::TYPE:
            return printAs<RoutePod>(p);
        case RouteAdd::TYPE:
            return printAs<RouteAdd>(p);
        case CipStatus::TYPE:
            return printAs<CipStatus>(p);
        case CipReply::TYPE:
            return printAs<CipReply>(p);
        case Database::TYPE:
            return printAs<Database>(p);
        case DatabaseResult::TYPE:
            return printAs<DatabaseResult>(p);
        case DatabaseNewUser::TYPE:
            return printAs<DatabaseNewUser>(p);
        case DatabaseUpdateUser::TYPE:
            return printAs<DatabaseUpdateUser>(p);
        case DatabaseDeleteUser::TYPE:
            return printAs<DatabaseDeleteUser>(p);
        case DatabaseUpdateName::TYPE:
            return printAs<DatabaseUpdateName>(p);
        case DatabaseRights::TYPE:
            return printAs<DatabaseRights>(p);
        case DatabaseRightsNet::TYPE:
            return printAs<DatabaseRightsNet>(p);
        case DatabaseUserList::TYPE:
            return printAs<DatabaseUserList>(p);
        case DatabaseUserListNet::TYPE:
            return printAs<DatabaseUserListNet>(p);
        case DatabaseServerList::TYPE:
            return printAs<DatabaseServerList>(p);
        case DatabaseServerListNet::TYPE:
            return printAs<DatabaseServerListNet>(p);
        case DatabaseUserData::TYPE:
            return printAs<DatabaseUserData>(p);
        case DevicePing::TYPE:
            return printAs<DevicePing>(p);
        case DeviceEcho::TYPE:
            return printAs<DeviceEcho>(p);
        case System::TYPE:
            return printAs<System>(p);
        case SystemResult::TYPE:
            return printAs<SystemResult>(p);
        case SystemLoginQuery::TYPE:
            return printAs<SystemLoginQuery>(p);
        case SystemLoginResponse::TYPE:
            return printAs<SystemLoginResponse>(p);
        case SystemUserStatus::TYPE:
            return printAs<SystemUserStatus>(p);
        case SystemDismissUser::TYPE:
            return printAs<SystemDismissUser>(p);
        case SystemDismissServer::TYPE:
            return printAs<SystemDismissServer>(p);
        case SystemDiscovery::TYPE:
            return printAs<SystemDiscovery>(p);
        case SystemInfo::TYPE:
            return printAs<SystemInfo>(p);
        case SystemAutoLogin::TYPE:
            return printAs<SystemAutoLogin>(p);
        case EventUser::TYPE:
            return printAs<EventUser>(p);
        case EventDevice::TYPE:
            return printAs<EventDevice>(p);
        case EventName::TYPE:
            return printAs<EventName>(p);
        case EventPassword::TYPE:
            return printAs<EventPassword>(p);
        case EventSwitch::TYPE:
            return printAs<EventSwitch>(p);
        case TransferExceptionUid::TYPE:
            return printAs<TransferExceptionUid>(p);
        case TransferRequestUid::TYPE:
            return printAs<TransferRequestUid>(p);
        case TransferSendUid::TYPE:
            return printAs<TransferSendUid>(p);
        case PeripheralStatusRequest::TYPE:
            return printAs<PeripheralStatusRequest>(p);
        case Ps2PeripheralStatus::TYPE:
            return printAs<Ps2PeripheralStatus>(p);
        case Configure::TYPE:
            return printAs<Configure>(p);
        case ConfigureName::TYPE:
            return printAs<ConfigureName>(p);
        case ConfigureSun::TYPE:
            return printAs<ConfigureSun>(p);
        case ConfigureUid::TYPE:
            return printAs<ConfigureUid>(p);
        case ConfigureActiveTime::TYPE:
            return printAs<ConfigureActiveTime>(p);
        case ConfigureDebug::TYPE:
            return printAs<ConfigureDebug>(p);
        default:
            printCode(type, doesNotExist(type) ? "Does not exist" : "Not done yet");
            return;
    }
}
