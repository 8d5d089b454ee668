#pragma once

#include <cstdint>
#include <vector>

#include "dezedu/Link.h"
#include "dezedu/Route.h"
#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// Composes every message the unit originates or answers with: builds it,
// prints it under DEZEDU_LEVEL2 and sends it on the port the caller names.
// Messages with addresses carry the unit's own UID as source unless the
// operation takes an explicit source.
class DezeduHandlerKel {
public:
    static DezeduHandlerKel& instance();

    DezeduHandlerKel(const DezeduHandlerKel&) = delete;
    DezeduHandlerKel& operator=(const DezeduHandlerKel&) = delete;

    // Queues received bytes unchanged on another port.
    void forwardPacket(int length, int port, const std::uint8_t* bytes);

    void sendStatusRequest(int port, const UID& dest);
    // All the unit's links in one report, to the management software only.
    void sendKelReportNet(int port, const UID& dest, const std::vector<const Link*>& links);

    void sendUpgradeFirmware(int port, const UID& dest);
    // Kind 2 upgrades the FPGA, kind 3 the firmware; other kinds send nothing.
    void sendUpgradeControl(int port, const UID& dest, int kind);
    void sendWatchdogNoReset(int port, const UID& dest);
    void replyFtpStarted(int port, const UID& dest);
    void replyFtpStopped(int port, const UID& dest);
    void replyEncryptionEnabled(int port, const UID& dest);
    void replyEncryptionDisabled(int port, const UID& dest);
    void replySoftwareUpgradeEnded(int port, const UID& dest, const UID& target, int result);

    void sendRouteRequest(int port, const UID& dest, const UID& src, int keymseMode, int videoMode);
    void sendRouteInfo(int port, const UID& dest, const UID& src, const Route& route,
                       int keymseMode, int videoMode);
    void sendRouteRefuse(int port, const UID& dest, int mode, int reason, const UID& dovUid,
                         const UID& cipUid);
    void sendRouteInfoPending(int port, const UID& dest);
    void sendRouteUnlock(int port, const UID& dest);
    void sendRouteRemove(int port, const UID& dest, const UID& dovUid, const UID& cipUid);
    void sendRoutePodGranted(int port, const UID& cipUid, const UID& dovUid, int portFlag);
    void sendRoutePodMatingCall(int port, const UID& cipUid, const UID& dovUid);
    void sendRoutePodNoActiveUser(int port, const UID& cipUid, const UID& dovUid);
    void sendRouteAdd(int port, const UID& dest, const UID& src, const Route& route, int keymseMode,
                      int videoMode);
    void sendCipStatus(int port, int action);

    void sendGetUserList(int port, const UID& dest);
    void sendGetServerList(int port, const UID& dest);
    void replyStartedCommission(int port, const UID& dest, int result);
    void replyExitedCommission(int port, const UID& dest, int result);
    void replyUsersCleared(int port, const UID& dest, int result);
    void replyServersCleared(int port, const UID& dest, int result);
    void replyUserUpdated(int port, const UID& dest, int result);
    void replyUserCreated(int port, const UID& dest, int result);
    void replyUserDeleted(int port, const UID& dest, int result);
    void replyChangedName(int port, const UID& dest, int result);
    void replyGotUserList(int port, const UID& dest, int result);
    void replyGotServerList(int port, const UID& dest, int result);
    void replyStartedDbSync(int port, const UID& dest, int result);
    void replyExitedDbSync(int port, const UID& dest, int result);
    void sendGetRights(int port, const UID& dest, const UnicodeString& userName);
    void replyGotRights(int port, const UID& dest, const UnicodeString& userName, int flag);

    // The list senders send one Net message to the management software and
    // chunks, the last one flagged, to any other destination.
    void sendServerList(int port, const UID& dest, const std::vector<UnicodeString>& names,
                        const std::vector<UID>& uids);
    void sendUsers(int port, const UID& dest, const std::vector<UnicodeString>& names,
                   const std::vector<std::uint32_t>& priorities,
                   const std::vector<UnicodeString>& passwords);
    void sendUserRights(int port, const UID& dest, const UnicodeString& userName,
                        const std::vector<UID>& serverUids,
                        const std::vector<std::uint32_t>& rights);

    void sendDevicePing(int port);
    void sendDeviceEcho(int port);
    void replyConfigureName(int port, const UID& dest);
    void sendNameRequest(int port, const UID& dest);
    void sendConfigureDebug(int port, const UID& dest, int switchId);
    void replyConfigureUid(int port, const UID& dest);

    void replySystemLogin(int port, const UID& dest, const UnicodeString& userName, int result);
    void replySystemDiscovery(int port, const UID& dest);
    void replySystemInfo(int port, const UID& dest);
    void replyDismissUser(int port, const UID& dest, int result);
    void replyDismissServer(int port, const UID& dest, int result);
    // The event type follows the device type of the device; other types send nothing.
    void sendEventDevice(int port, const UID& dest, const UID& deviceUid,
                         const UnicodeString& deviceName, int isOn);
    void sendEventName(int port, const UID& dest, const UID& deviceUid,
                       const UnicodeString& oldName, const UnicodeString& newName,
                       const UID& dovUid);

    void sendTransferSend(int port, int transferType, int block, int length,
                          const std::uint8_t* data);

private:
    DezeduHandlerKel() = default;
};
