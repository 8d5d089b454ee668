/*
 * Sends the unit's outgoing messages. A method turns its plain arguments into a typed message and
 * gives it to dispatch(), which prints it when tracing is on and sends it on the given port. Lists
 * go to a UID::MSA destination as one message and to other units in chunks, the last of them
 * flagged. Two methods leave this path: forwardPacket() passes raw bytes straight to
 * OutboundQueue, and sendEventName() calls send() itself.
 */
#include "dezedu/DezeduHandlerKel.h"

#include <array>

#include "dezedu/CipStatus.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/ConfigureUid.h"
#include "dezedu/Control.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUserData.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/DevicePing.h"
#include "dezedu/DezeduPrinterKel.h"
#include "dezedu/Event.h"
#include "dezedu/InterfaceAddress.h"
#include "dezedu/LinkReport.h"
#include "dezedu/OutboundQueue.h"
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
#include "dezedu/Transfer.h"
#include "dezedu/UnitIdentity.h"
#include "diag/DebugLog.h"

namespace {

// Announced by replySystemDiscovery() next to the unit's IP address.
constexpr std::uint32_t TCP_SERVER_PORT = 9734;
constexpr std::uint32_t ROUTE_INFO_PENDING_TIME = 3;

// The common steps: print under DEZEDU_LEVEL2, then send.
void dispatch(int port, const Packet& message) {
    // The callers pass temporaries that end when dispatch() returns, so the printer must be done
    // with the pointer by then.
    if (Debug::instance().isSet(Debug::DEZEDU_LEVEL2)) DezeduPrinterKel::instance().print(&message);
    message.send(port);
}

// Copies the entries from `first` up to but not including `end`: 5 and 10 give entries 5 to 9.
// Nothing is checked here, so `end` must not exceed the list's size; the callers see to that by
// comparing the sizes of their lists first.
template <class T>
std::vector<T> slice(const std::vector<T>& list, std::size_t first, std::size_t end) {
    return std::vector<T>(list.begin() + static_cast<std::ptrdiff_t>(first),
                          list.begin() + static_cast<std::ptrdiff_t>(end));
}

// Calls sendChunk(first, end, lastFlag) for each chunk of `count` entries, in
// order, the last one flagged; an empty list is one empty, flagged chunk.
template <class SendChunk>
void sendInChunks(std::size_t count, std::size_t chunkSize, SendChunk sendChunk) {
    // The loop below would not run for an empty list, and the receiver would wait for a last
    // packet that does not come.
    if (count == 0) {
        sendChunk(0, 0, 1);
        return;
    }
    // 12 entries in chunks of 5 give (0, 5, 0), (5, 10, 0) and (10, 12, 1). chunkSize must be
    // above 0, or the loop does not advance.
    for (std::size_t first = 0; first < count; first += chunkSize) {
        // With >= an exact fit is flagged at once: 10 entries in chunks of 5 end with (5, 10, 1),
        // and no empty chunk follows.
        const bool last = first + chunkSize >= count;
        // The last chunk stops at `count`; first + chunkSize could lie past the end of the lists
        // that slice() copies from.
        sendChunk(first, last ? count : first + chunkSize, last ? 1u : 0u);
    }
}

// A list for the management software goes in one message, when it fits one.
bool fitsOneNetMessage(const char* sender, const Packet& message, std::size_t count) {
    // A message of exactly MAX_NET_SIZE still goes out.
    if (message.getStreamSize() <= Packet::MAX_NET_SIZE) return true;
    DebugLog(DebugLog::ALWAYS) << " CHKel Err: " << sender << " list of " << count
                               << " entries does not fit one message";
    // The callers then send nothing; the list is neither cut short nor split into chunks.
    return false;
}

void sendControl(int port, const UID& dest, std::uint32_t purpose) {
    dispatch(port, ControlKel(dest, purpose));
}

// The signed result is converted to unsigned before it goes into the message, so -1 is passed on
// as 0xffffffff.
void sendDatabaseResult(int port, const UID& dest, std::uint32_t purpose, int result) {
    dispatch(port, DatabaseResultKel(dest, purpose, static_cast<std::uint32_t>(result)));
}

}  // namespace

DezeduHandlerKel& DezeduHandlerKel::instance() {
    // Built on the first call; C++ makes that initialisation safe when several threads arrive
    // together.
    static DezeduHandlerKel handler;
    return handler;
}

// The bytes go out as they are, without a packet object and without the DEZEDU_LEVEL2 print.
// Length comes before port here, but deliver() takes the port first; both are ints, so a swap
// would compile.
void DezeduHandlerKel::forwardPacket(int length, int port, const std::uint8_t* bytes) {
    DebugLog(Debug::DEZEDU_LEVEL1)
        << " Forwarding on port 0x[" << std::uppercase << std::hex << port << "]";
    OutboundQueue::deliver(port, length, bytes);
}

void DezeduHandlerKel::sendStatusRequest(int port, const UID& dest) {
    dispatch(port, StatusRequestKel(dest));
}

void DezeduHandlerKel::sendKelReportNet(int port, const UID& dest,
                                        const std::vector<const Link*>& links) {
    const KelReportNetKel report(dest, links);
    // The size is tested before the destination type, so a report that is too large is logged even
    // when it would not have been sent anyway.
    if (report.getStreamSize() > Packet::MAX_NET_SIZE) {
        DebugLog(Debug::CRITICAL_ERRORS) << " CHKel Err: size " << links.size() << " out of bounds";
        return;
    }
    // The report is meant for a UID::MSA destination; for other types the method returns without a
    // log line.
    if (dest.getType() != UID::MSA) return;
    dispatch(port, report);
}

void DezeduHandlerKel::sendUpgradeFirmware(int port, const UID& dest) {
    sendControl(port, dest, Control::UPGRADE_FIRMWARE);
}

// Kind 2 asks for the FPGA upgrade and kind 3 for the firmware, the same message as
// sendUpgradeFirmware(). Other kinds send nothing and log nothing.
void DezeduHandlerKel::sendUpgradeControl(int port, const UID& dest, int kind) {
    if (kind == 2) sendControl(port, dest, Control::UPGRADE_FPGA);
    if (kind == 3) sendControl(port, dest, Control::UPGRADE_FIRMWARE);
}

void DezeduHandlerKel::sendWatchdogNoReset(int port, const UID& dest) {
    sendControl(port, dest, Control::WATCHDOG_NO_RESET);
}

void DezeduHandlerKel::replyFtpStarted(int port, const UID& dest) {
    sendControl(port, dest, Control::FTP_STARTED);
}

void DezeduHandlerKel::replyFtpStopped(int port, const UID& dest) {
    sendControl(port, dest, Control::FTP_STOPPED);
}

void DezeduHandlerKel::replyEncryptionEnabled(int port, const UID& dest) {
    sendControl(port, dest, Control::ENCRYPTION_ENABLED);
}

void DezeduHandlerKel::replyEncryptionDisabled(int port, const UID& dest) {
    sendControl(port, dest, Control::ENCRYPTION_DISABLED);
}

void DezeduHandlerKel::replySoftwareUpgradeEnded(int port, const UID& dest, const UID& target,
                                                 int result) {
    // The result is logged in hex, so 16 shows as 10.
    DebugLog(DebugLog::ALWAYS) << "DezeduHandlerKel::replySoftwareUpgradeEnded() - result = "
                               << std::hex << result;
    dispatch(port, SoftwareUpgradeKel(dest, static_cast<std::uint32_t>(result), target));
}

void DezeduHandlerKel::sendRouteRequest(int port, const UID& dest, const UID& src, int keymseMode,
                                        int videoMode) {
    dispatch(port, RouteRequestKel(dest, src, static_cast<std::uint32_t>(keymseMode),
                                   static_cast<std::uint32_t>(videoMode)));
}

void DezeduHandlerKel::sendRouteInfo(int port, const UID& dest, const UID& src, const Route& route,
                                     int keymseMode, int videoMode) {
    dispatch(port, RouteInfoKel(dest, src, route, static_cast<std::uint32_t>(keymseMode),
                                static_cast<std::uint32_t>(videoMode)));
}

void DezeduHandlerKel::sendRouteRefuse(int port, const UID& dest, int mode, int reason,
                                       const UID& dovUid, const UID& cipUid) {
    dispatch(port, RouteRefuseKel(dest, static_cast<std::uint32_t>(mode),
                                  static_cast<std::uint32_t>(reason), dovUid, cipUid));
}

void DezeduHandlerKel::sendRouteInfoPending(int port, const UID& dest) {
    dispatch(port, RouteInfoPendingKel(dest, ROUTE_INFO_PENDING_TIME));
}

void DezeduHandlerKel::sendRouteUnlock(int port, const UID& dest) {
    dispatch(port, RouteUnlockKel(dest));
}

void DezeduHandlerKel::sendRouteRemove(int port, const UID& dest, const UID& dovUid,
                                       const UID& cipUid) {
    dispatch(port, RouteRemoveKel(dest, dovUid, cipUid));
}

// The message takes dovUid first although this method takes cipUid first. sendRoutePodMatingCall()
// passes them the other way round, and since both are UIDs the compiler would not notice a mix-up.
void DezeduHandlerKel::sendRoutePodGranted(int port, const UID& cipUid, const UID& dovUid,
                                           int portFlag) {
    // A portFlag of 1 means port 1; other values, 0 included, are reported as port 2.
    dispatch(port, RoutePodKel(dovUid, cipUid,
                               portFlag == 1 ? RoutePod::GRANTED_PORT1 : RoutePod::GRANTED_PORT2));
}

void DezeduHandlerKel::sendRoutePodMatingCall(int port, const UID& cipUid, const UID& dovUid) {
    dispatch(port, RoutePodKel(cipUid, dovUid, RoutePod::MATING_CALL));
}

void DezeduHandlerKel::sendRoutePodNoActiveUser(int port, const UID& cipUid, const UID& dovUid) {
    dispatch(port, RoutePodKel(dovUid, cipUid, RoutePod::NO_ACTIVE_USER));
}

// Carries the same fields as sendRouteInfo(); the message class is what tells them apart.
void DezeduHandlerKel::sendRouteAdd(int port, const UID& dest, const UID& src, const Route& route,
                                    int keymseMode, int videoMode) {
    dispatch(port, RouteAddKel(dest, src, route, static_cast<std::uint32_t>(keymseMode),
                               static_cast<std::uint32_t>(videoMode)));
}

// Takes no UID, so the port alone decides where the status goes.
void DezeduHandlerKel::sendCipStatus(int port, int action) {
    dispatch(port, CipStatusKel(static_cast<std::uint32_t>(action)));
}

void DezeduHandlerKel::sendGetUserList(int port, const UID& dest) {
    dispatch(port, DatabaseKel(dest, Database::GET_USER_LIST));
}

void DezeduHandlerKel::sendGetServerList(int port, const UID& dest) {
    dispatch(port, DatabaseKel(dest, Database::GET_SERVER_LIST));
}

// This method and those down to replyExitedDbSync() differ in their purpose code alone; port,
// destination and result pass through unchanged.
void DezeduHandlerKel::replyStartedCommission(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::STARTED_COMMISION, result);
}

void DezeduHandlerKel::replyExitedCommission(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::EXITED_COMMISION, result);
}

void DezeduHandlerKel::replyUsersCleared(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::USERS_DB_CLEARED, result);
}

void DezeduHandlerKel::replyServersCleared(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::SERVER_DB_CLEARED, result);
}

void DezeduHandlerKel::replyUserUpdated(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::UPDATED_USER, result);
}

void DezeduHandlerKel::replyUserCreated(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::USER_CREATED, result);
}

void DezeduHandlerKel::replyUserDeleted(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::USER_DELETED, result);
}

void DezeduHandlerKel::replyChangedName(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::CHANGED_NAME, result);
}

// Reports the outcome only; the users themselves go out through sendUsers().
void DezeduHandlerKel::replyGotUserList(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::GOT_USER_LIST, result);
}

// Reports the outcome only; the servers themselves go out through sendServerList().
void DezeduHandlerKel::replyGotServerList(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::GOT_SERVER_LIST, result);
}

void DezeduHandlerKel::replyStartedDbSync(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::STARTED_DB_SYNC, result);
}

void DezeduHandlerKel::replyExitedDbSync(int port, const UID& dest, int result) {
    sendDatabaseResult(port, dest, DatabaseResult::EXITED_DB_SYNC, result);
}

void DezeduHandlerKel::sendGetRights(int port, const UID& dest, const UnicodeString& userName) {
    dispatch(port, DatabaseUserDataKel(dest, DatabaseUserData::GET_RIGHTS, userName));
}

// Any flag other than 1 is reported as ERROR_USER_RIGHTS. The rights themselves travel through
// sendUserRights().
void DezeduHandlerKel::replyGotRights(int port, const UID& dest, const UnicodeString& userName,
                                      int flag) {
    dispatch(port, DatabaseUserDataKel(dest,
                                       flag == 1 ? DatabaseUserData::GOT_RIGHTS
                                                 : DatabaseUserData::ERROR_USER_RIGHTS,
                                       userName));
}

void DezeduHandlerKel::sendServerList(int port, const UID& dest,
                                      const std::vector<UnicodeString>& names,
                                      const std::vector<UID>& uids) {
    // The chunk ranges below are computed from uids.size() and used on both lists, so a shorter
    // name list would be read past its end.
    if (names.size() != uids.size()) {
        DebugLog(DebugLog::ALWAYS)
            << " CHKel Err: vector <UnicodeString> & vector <UID> not the same size";
        return;
    }
    if (dest.getType() == UID::MSA) {
        const DatabaseServerListNetKel list(dest, names, uids);
        if (fitsOneNetMessage("sendServerList()", list, uids.size())) dispatch(port, list);
        // Returns whether or not the list fitted: there is no fallback to chunks for this kind of
        // destination.
        return;
    }
    // The lambda may capture by reference because sendInChunks() makes all its calls before it
    // returns.
    sendInChunks(uids.size(), DatabaseServerList::MAX_SERVERS,
                 [&](std::size_t first, std::size_t end, std::uint32_t last) {
                     dispatch(port, DatabaseServerListKel(dest, last, slice(names, first, end),
                                                          slice(uids, first, end)));
                 });
}

void DezeduHandlerKel::sendUsers(int port, const UID& dest, const std::vector<UnicodeString>& names,
                                 const std::vector<std::uint32_t>& priorities,
                                 const std::vector<UnicodeString>& passwords) {
    // Comparing both other lists with `names` is enough to show that all three are equally long.
    if (names.size() != priorities.size() || names.size() != passwords.size()) {
        DebugLog(DebugLog::ALWAYS) << " CHKel Err: sendUsers() vectors not the same size";
        return;
    }
    if (dest.getType() == UID::MSA) {
        const DatabaseUserListNetKel list(dest, names, priorities, passwords);
        if (fitsOneNetMessage("sendUsers()", list, names.size())) dispatch(port, list);
        return;
    }
    // Seven users go out as chunks of 3, 3 and 1. With no users at all, one empty chunk flagged as
    // last is sent, so the receiver still learns that the list is complete.
    sendInChunks(names.size(), DatabaseUserList::MAX_USERS,
                 [&](std::size_t first, std::size_t end, std::uint32_t last) {
                     dispatch(port, DatabaseUserListKel(dest, last, slice(names, first, end),
                                                        slice(priorities, first, end),
                                                        slice(passwords, first, end)));
                 });
}

void DezeduHandlerKel::sendUserRights(int port, const UID& dest, const UnicodeString& userName,
                                      const std::vector<UID>& serverUids,
                                      const std::vector<std::uint32_t>& rights) {
    // A chunk of rights for another unit carries at most this many.
    constexpr std::size_t RIGHTS_PER_CHUNK = 16;
    // One size check covers both paths: each right belongs to the server at the same index.
    if (serverUids.size() != rights.size()) {
        DebugLog(DebugLog::ALWAYS) << " CHKel Err: sendUserRights() vectors not the same size";
        return;
    }
    if (dest.getType() == UID::MSA) {
        const DatabaseRightsNetKel list(dest, userName, serverUids, rights);
        if (fitsOneNetMessage("sendUserRights()", list, serverUids.size())) dispatch(port, list);
        return;
    }
    // 40 rights go out as 16, 16 and 8. The user name is repeated in each chunk, so a chunk can be
    // matched to its user without the ones before it.
    sendInChunks(serverUids.size(), RIGHTS_PER_CHUNK,
                 [&](std::size_t first, std::size_t end, std::uint32_t last) {
                     dispatch(port,
                              DatabaseRightsKel(dest, userName, last, slice(serverUids, first, end),
                                                slice(rights, first, end)));
                 });
}

void DezeduHandlerKel::sendDevicePing(int port) {
    dispatch(port, DevicePingKel(port));
}

// Answers with this unit's own UID and the port the echo leaves on.
void DezeduHandlerKel::sendDeviceEcho(int port) {
    dispatch(port, DeviceEchoKel(port, UnitIdentity::systemUid()));
}

// The name is read from UnitIdentity at the time of the call, so a new name has to be stored there
// before this reply is sent.
void DezeduHandlerKel::replyConfigureName(int port, const UID& dest) {
    dispatch(port, ConfigureNameKel(dest, ConfigureSetting::RESPONSE, UnitIdentity::systemName()));
}

void DezeduHandlerKel::sendNameRequest(int port, const UID& dest) {
    dispatch(port, ConfigureKel(dest, ConfigureSetting::GET, Configure::NAME));
}

void DezeduHandlerKel::sendConfigureDebug(int port, const UID& dest, int switchId) {
    dispatch(port,
             ConfigureDebugKel(dest, ConfigureSetting::SET, static_cast<std::uint32_t>(switchId)));
}

void DezeduHandlerKel::replyConfigureUid(int port, const UID& dest) {
    dispatch(port, ConfigureUidKel(dest, ConfigureSetting::RESPONSE, UnitIdentity::systemUid()));
}

void DezeduHandlerKel::replySystemLogin(int port, const UID& dest, const UnicodeString& userName,
                                        int result) {
    dispatch(port, SystemLoginResponseKel(dest, userName, static_cast<std::uint32_t>(result)));
}

void DezeduHandlerKel::replySystemDiscovery(int port, const UID& dest) {
    std::array<std::uint8_t, 4> address{};
    if (InterfaceAddress* source = InterfaceAddress::installed()) {
        source->getIpAddress(address.data());
    }
    dispatch(port, SystemDiscoveryKel(dest, SystemDiscovery::KEL_RESPONSE, address.data(),
                                      TCP_SERVER_PORT));
}

void DezeduHandlerKel::replySystemInfo(int port, const UID& dest) {
    // systemInfo() gets a bare pointer and no length, so a difference between the two sizes has to
    // stop the build.
    static_assert(SystemInfo::BLOCK_SIZE == UnitIdentity::SYSTEM_INFO_SIZE);
    // Zeroed first, so bytes that systemInfo() might leave alone go out as 0.
    SystemInfo::Block block{};
    UnitIdentity::systemInfo(block.data());
    dispatch(port, SystemInfoKel(dest, UnitIdentity::systemName(), block.data()));
}

void DezeduHandlerKel::replyDismissUser(int port, const UID& dest, int result) {
    dispatch(port, SystemResultKel(dest, System::DISMISS_USER, static_cast<std::uint32_t>(result)));
}

void DezeduHandlerKel::replyDismissServer(int port, const UID& dest, int result) {
    dispatch(port,
             SystemResultKel(dest, System::DISMISS_SERVER, static_cast<std::uint32_t>(result)));
}

// Picks the "on" code by the type of the device's UID and derives the "off" code from it. Any isOn
// other than 0 counts as on.
void DezeduHandlerKel::sendEventDevice(int port, const UID& dest, const UID& deviceUid,
                                       const UnicodeString& deviceName, int isOn) {
    std::uint32_t on = 0;
    switch (deviceUid.getType()) {
        case UID::CIP:
            // CIP_ON + 1 must stay the matching "off" code; the same holds for the other types
            // below.
            on = EventDevice::CIP_ON;
            break;
        case UID::KEL:
            on = EventDevice::KEL_ON;
            break;
        case UID::ERM:
            on = EventDevice::ERM_ON;
            break;
        case UID::DOV:
            on = EventDevice::DOV_ON;
            break;
        case UID::RCM:
            on = EventDevice::RCM_ON;
            break;
        default:
            // Devices of other types, UID::MSA among them, raise no event and leave no log line.
            // This return also means that the starting 0 in `on` is not sent.
            return;
    }
    // Each pair is the "on" code followed by its "off" code.
    const std::uint32_t type = isOn != 0 ? on : on + 1;
    dispatch(port, EventDeviceKel(dest, type, deviceUid, deviceName));
}

// The names go in as old, then new. The message is a temporary that lives until send() has
// returned.
void DezeduHandlerKel::sendEventName(int port, const UID& dest, const UID& deviceUid,
                                     const UnicodeString& oldName, const UnicodeString& newName,
                                     const UID& dovUid) {
    // Sent without the print step.
    EventNameKel(dest, EventName::NAME_UPDATED, deviceUid, oldName, newName, dovUid,
                 UnicodeString())
        .send(port);
}

// A negative length is sent as 0; cast directly, -1 would turn into 4294967295 and claim far more
// data than there is.
void DezeduHandlerKel::sendTransferSend(int port, int transferType, int block, int length,
                                        const std::uint8_t* data) {
    dispatch(port, TransferSendKel(static_cast<std::uint32_t>(transferType),
                                   static_cast<std::uint32_t>(block),
                                   static_cast<std::uint32_t>(length < 0 ? 0 : length), data));
}
