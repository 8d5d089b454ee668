/*
 * Describes the message codes in a table made at compile time: how a code is handled, its name,
 * its size rule and the functions that build and print it. Small helpers derive the rows from the
 * message classes, or from a bare code where there is no class. The rows are checked for order and
 * then spread over a table with one entry per byte value. Lookup by code uses that full table,
 * while iteration walks only the listed rows.
 */
#include "dezedu/MessageCatalogue.h"

#include <array>
#include <type_traits>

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

namespace {

// Names for the bare bool arguments in the rows below. PLAIN and ADDRESSED choose between the
// Packet and the UidPacket header, and PASSES sets the commissioning column.
constexpr bool PLAIN = false;
constexpr bool ADDRESSED = true;
constexpr bool PASSES = true;

// Detects a FIXED_SIZE member, inherited ones included. When Message has none, the specialization
// below drops out of overload matching without an error and this false default remains.
template <class Message, class = void>
struct HasFixedPart : std::false_type {};
template <class Message>
struct HasFixedPart<Message, std::void_t<decltype(Message::FIXED_SIZE)>> : std::true_type {};

// The same test for STREAM_SIZE, needed only by the assertion in netSizeOf.
template <class Message, class = void>
struct HasStreamSize : std::false_type {};
template <class Message>
struct HasStreamSize<Message, std::void_t<decltype(Message::STREAM_SIZE)>> : std::true_type {};

// A class of variable length names its fixed part, one of fixed length its size.
template <class Message>
constexpr SizeRule sizeOf() {
    // FIXED_SIZE wins if a class has both constants. The branch not taken is never instantiated,
    // so a class needs only one of them, and a class with neither fails to compile. KelReport,
    // with a STREAM_SIZE of 142, yields FIXED and 142.
    if constexpr (HasFixedPart<Message>::value) {
        return {SizeRule::MINIMUM, Message::FIXED_SIZE};
    } else {
        return {SizeRule::FIXED, Message::STREAM_SIZE};
    }
}

// A Net list's fixed part: its own, or the header and the UIDs.
template <class Message>
constexpr SizeRule netSizeOf() {
    if constexpr (HasFixedPart<Message>::value) {
        return {SizeRule::NET, Message::FIXED_SIZE};
    } else {
        // Stops a fixed-size message from being listed through builtNet, where its size would be
        // reduced to the bare header. KelReportNet names neither constant and so takes the header
        // size it inherits.
        static_assert(!HasStreamSize<Message>::value, "a Net list has no fixed size");
        return {SizeRule::NET, Message::HEADER_SIZE};
    }
}

template <class Kel>
std::unique_ptr<Packet> buildAs(const WireBytes& bytes) {
    // Gives each constructor the same function signature, so that a row can hold it as a plain
    // pointer. The caller owns the result.
    return std::make_unique<Kel>(bytes);
}

template <class Message>
bool printAs(std::ostream& os, const Packet& packet) {
    // The packet may be of another class than the row's, so the cast is checked; on a mismatch
    // nothing is written and the result is false. A KEL-side object passes, as it derives from
    // Message.
    const auto* message = dynamic_cast<const Message*>(&packet);
    if (message == nullptr) return false;
    os << *message;
    return true;
}

template <class Message>
constexpr MessageKind classRow(Handling handling, const char* name, bool commissioning,
                               SizeRule size, MessageKind::Build build) {
    // The code and the addressed column come from the class itself, so a row can't disagree with
    // its message. Print is set for each class row, while build may be null.
    return {static_cast<std::uint8_t>(Message::TYPE),
            handling,
            name,
            std::is_base_of_v<UidPacket, Message>,
            commissioning,
            size,
            build,
            &printAs<Message>};
}

// A message the unit builds from received bytes as its KEL-side class.
template <class Kel, class Message>
constexpr MessageKind built(const char* name, bool commissioning = false) {
    // The code, size and printer come from Message but the object made is a Kel. The assertion
    // rejects a mismatched pair, whose packets printAs would refuse.
    static_assert(std::is_base_of_v<Message, Kel>);
    return classRow<Message>(Handling::BUILT, name, commissioning, sizeOf<Message>(),
                             &buildAs<Kel>);
}

template <class Kel, class Message>
constexpr MessageKind builtNet(const char* name, bool commissioning = false) {
    // Differs from built only in the size rule, which sets a fixed part and leaves the length of
    // the list open.
    static_assert(std::is_base_of_v<Message, Kel>);
    return classRow<Message>(Handling::BUILT, name, commissioning, netSizeOf<Message>(),
                             &buildAs<Kel>);
}

// A message with a class that the unit prints and sends but never builds.
template <class Message>
constexpr MessageKind printed(const char* name, bool commissioning = false) {
    // Build is null here, so test it before calling. The name, size and printer are filled in as
    // for a built message.
    return classRow<Message>(Handling::NOT_IMPLEMENTED, name, commissioning, sizeOf<Message>(),
                             nullptr);
}

constexpr SizeRule headerOnly(bool addressed) {
    // With no class to name a size, the header is all that can be required; an addressed message
    // needs room for the UIDs as well.
    return {SizeRule::MINIMUM, addressed ? UidPacket::HEADER_SIZE : Packet::HEADER_SIZE};
}

// A code without a class.
constexpr MessageKind unclassed(std::uint8_t code, bool addressed, bool commissioning = false) {
    // Code and addressing are given by hand, as there is no class to derive them from. Name, build
    // and print are all null.
    return {code,          Handling::NOT_IMPLEMENTED, nullptr, addressed,
            commissioning, headerOnly(addressed),     nullptr, nullptr};
}

constexpr MessageKind absent(std::uint8_t code, bool addressed) {
    // Like unclassed, but marked as a code that does not exist, and never with the commissioning
    // column set.
    return {code,  Handling::DOES_NOT_EXIST, nullptr, addressed,
            false, headerOnly(addressed),    nullptr, nullptr};
}

constexpr MessageKind outside(std::uint8_t code) {
    // The filler for codes that have no row; indexByCode applies it, so it doesn't belong in ROWS.
    return {code, Handling::OUTSIDE, nullptr, false, false, headerOnly(PLAIN), nullptr, nullptr};
}

// clang-format off
constexpr MessageKind ROWS[] = {
    unclassed(0x01, PLAIN),
    unclassed(0x02, PLAIN),
    built<TransferExceptionKel, TransferException>("TransferException"),
    built<TransferRequestKel, TransferRequest>("TransferRequest"),
    built<TransferSendKel, TransferSend>("TransferSend"),
    unclassed(0x08, PLAIN),
    unclassed(0x09, PLAIN),
    unclassed(0x0a, PLAIN),
    unclassed(0x0b, PLAIN),
    unclassed(0x0c, PLAIN),
    printed<Ps2StatusRequest>("Ps2StatusRequest"),
    printed<Ps2StatusResponse>("Ps2StatusResponse"),
    unclassed(0x12, PLAIN),
    unclassed(0x13, PLAIN),
    printed<ServerPowerStatus>("ServerPowerStatus"),
    printed<Ps2FlushBuffers>("Ps2FlushBuffers"),
    unclassed(0x16, PLAIN),
    unclassed(0x17, PLAIN),
    printed<Ps2DataStream>("Ps2DataStream"),
    printed<KeyboardConfigRequest>("KeyboardConfigRequest"),
    printed<MouseConfigRequest>("MouseConfigRequest"),
    printed<Ps2CommandStream>("Ps2CommandStream"),
    printed<KeyboardReleaseAllKeys>("KeyboardReleaseAllKeys"),
    printed<KeyboardModeControl>("KeyboardModeControl"),
    printed<KeyboardLedControl>("KeyboardLedControl"),
    printed<KeyboardTypematicRate>("KeyboardTypematicRate"),
    absent(0x24, PLAIN),
    absent(0x25, PLAIN),
    printed<MouseModeControl>("MouseModeControl"),
    printed<MouseSampleControl>("MouseSampleControl"),
    printed<MouseResolutionControl>("MouseResolutionControl"),
    printed<MouseScaleControl>("MouseScaleControl"),
    printed<MouseResyncCommand>("MouseResyncCommand"),
    printed<MouseTransmitConfirm>("MouseTransmitConfirm"),
    unclassed(0x30, PLAIN),
    unclassed(0x31, PLAIN),
    unclassed(0x32, PLAIN),
    unclassed(0x33, PLAIN),
    unclassed(0x38, PLAIN),
    unclassed(0x39, PLAIN),
    unclassed(0x3a, PLAIN),
    unclassed(0x40, PLAIN),
    unclassed(0x41, PLAIN),
    printed<ToneRequest>("ToneRequest"),
    printed<ToneSequenceRequest>("ToneSequenceRequest", PASSES),
    built<ControlKel, Control>("Control"),
    built<StatusRequestKel, StatusRequest>("StatusRequest", PASSES),
    unclassed(0x47, ADDRESSED),
    built<DovReportKel, DovReport>("DovReport"),
    built<KelReportKel, KelReport>("KelReport"),
    unclassed(0x4a, ADDRESSED),
    unclassed(0x4b, ADDRESSED),
    builtNet<KelReportNetKel, KelReportNet>("KelReportNet"),
    built<SoftwareUpgradeKel, SoftwareUpgrade>("SoftwareUpgrade"),
    built<RouteRequestKel, RouteRequest>("RouteRequest", PASSES),
    unclassed(0x51, ADDRESSED, PASSES),
    built<RouteInfoKel, RouteInfo>("RouteInfo", PASSES),
    built<RouteRefuseKel, RouteRefuse>("RouteRefuse", PASSES),
    built<RouteInfoPendingKel, RouteInfoPending>("RouteInfoPending", PASSES),
    built<RouteUnlockKel, RouteUnlock>("RouteUnlock", PASSES),
    built<RouteRemoveKel, RouteRemove>("RouteRemove", PASSES),
    built<RoutePodKel, RoutePod>("RoutePod", PASSES),
    built<RouteAddKel, RouteAdd>("RouteAdd", PASSES),
    unclassed(0x59, ADDRESSED, PASSES),
    built<CipStatusKel, CipStatus>("CipStatus", PASSES),
    built<CipReplyKel, CipReply>("CipReply", PASSES),
    built<DatabaseKel, Database>("Database", PASSES),
    built<DatabaseResultKel, DatabaseResult>("DatabaseResult"),
    built<DatabaseNewUserKel, DatabaseNewUser>("DatabaseNewUser"),
    built<DatabaseUpdateUserKel, DatabaseUpdateUser>("DatabaseUpdateUser"),
    built<DatabaseDeleteUserKel, DatabaseDeleteUser>("DatabaseDeleteUser"),
    built<DatabaseUpdateNameKel, DatabaseUpdateName>("DatabaseUpdateName"),
    built<DatabaseRightsKel, DatabaseRights>("DatabaseRights"),
    builtNet<DatabaseRightsNetKel, DatabaseRightsNet>("DatabaseRightsNet", PASSES),
    built<DatabaseUserListKel, DatabaseUserList>("DatabaseUserList"),
    builtNet<DatabaseUserListNetKel, DatabaseUserListNet>("DatabaseUserListNet", PASSES),
    built<DatabaseServerListKel, DatabaseServerList>("DatabaseServerList"),
    builtNet<DatabaseServerListNetKel, DatabaseServerListNet>("DatabaseServerListNet", PASSES),
    built<DatabaseUserDataKel, DatabaseUserData>("DatabaseUserData", PASSES),
    built<DevicePingKel, DevicePing>("DevicePing"),
    built<DeviceEchoKel, DeviceEcho>("DeviceEcho"),
    unclassed(0x72, ADDRESSED),
    unclassed(0x73, ADDRESSED),
    unclassed(0x74, ADDRESSED),
    absent(0x75, PLAIN),
    built<SystemKel, System>("System", PASSES),
    built<SystemResultKel, SystemResult>("SystemResult"),
    built<SystemLoginQueryKel, SystemLoginQuery>("SystemLoginQuery"),
    printed<SystemLoginResponse>("SystemLoginResponse"),
    unclassed(0x84, ADDRESSED),
    unclassed(0x85, ADDRESSED),
    unclassed(0x86, ADDRESSED),
    unclassed(0x87, ADDRESSED),
    built<SystemUserStatusKel, SystemUserStatus>("SystemUserStatus"),
    built<SystemDismissUserKel, SystemDismissUser>("SystemDismissUser"),
    built<SystemDismissServerKel, SystemDismissServer>("SystemDismissServer"),
    built<SystemDiscoveryKel, SystemDiscovery>("SystemDiscovery", PASSES),
    built<SystemInfoKel, SystemInfo>("SystemInfo", PASSES),
    built<SystemAutoLoginKel, SystemAutoLogin>("SystemAutoLogin"),
    built<EventUserKel, EventUser>("EventUser"),
    built<EventDeviceKel, EventDevice>("EventDevice"),
    built<EventNameKel, EventName>("EventName"),
    built<EventPasswordKel, EventPassword>("EventPassword"),
    built<EventSwitchKel, EventSwitch>("EventSwitch"),
    built<TransferExceptionUidKel, TransferExceptionUid>("TransferExceptionUid"),
    built<TransferRequestUidKel, TransferRequestUid>("TransferRequestUid"),
    built<TransferSendUidKel, TransferSendUid>("TransferSendUid"),
    built<PeripheralStatusRequestKel, PeripheralStatusRequest>("PeripheralStatusRequest", PASSES),
    built<Ps2PeripheralStatusKel, Ps2PeripheralStatus>("Ps2PeripheralStatus"),
    absent(0xaa, ADDRESSED),
    absent(0xab, ADDRESSED),
    built<ConfigureKel, Configure>("Configure"),
    built<ConfigureNameKel, ConfigureName>("ConfigureName"),
    built<ConfigureSunKel, ConfigureSun>("ConfigureSun"),
    built<ConfigureUidKel, ConfigureUid>("ConfigureUid"),
    unclassed(0xc4, ADDRESSED),
    built<ConfigureActiveTimeKel, ConfigureActiveTime>("ConfigureActiveTime"),
    built<ConfigureDebugKel, ConfigureDebug>("ConfigureDebug"),
};
// clang-format on

constexpr bool ascending() {
    // Comparing with >= rejects duplicates as well as wrong order. A class row doesn't show its
    // code in the table, so this is what catches one put in the wrong place: DovReport (0x48) and
    // KelReport (0x49) must stand before the row for 0x4a. Without the check, the later of two
    // rows with one code would silently replace the earlier in indexByCode.
    for (std::size_t i = 1; i < std::size(ROWS); ++i) {
        if (ROWS[i - 1].code >= ROWS[i].code) return false;
    }
    return true;
}
static_assert(ascending(), "each code once, in ascending order");

constexpr std::array<MessageKind, 256> indexByCode() {
    std::array<MessageKind, 256> table{};
    for (std::size_t code = 0; code < table.size(); ++code) {
        // Every entry is filled first so that a code without a row still reports its own number
        // and a usable size rule, not a zeroed record.
        table[code] = outside(static_cast<std::uint8_t>(code));
    }
    // Listed rows then replace the filler: entry 0x48 becomes DovReport, while 0x00, which lies
    // before the first row, stays outside. A row's code is one byte, so the index can't leave the
    // table.
    for (const MessageKind& row : ROWS) table[row.code] = row;
    return table;
}

// Being a compile-time constant, the table is ready before any static initializer runs and can be
// read from any thread without a lock.
constexpr std::array<MessageKind, 256> BY_CODE = indexByCode();

}  // namespace

const MessageKind& MessageCatalogue::kind(std::uint32_t code) {
    // A code of 256 or more is not cut down to its low byte: 0x149 gets entry 0, not KelReport.
    // That entry is an outside one only as long as ROWS has no row for code 0, and its code field
    // reads 0 rather than the code asked for.
    return code < BY_CODE.size() ? BY_CODE[code] : BY_CODE[0];
}

const MessageKind* MessageCatalogue::begin() {
    // Iteration covers the listed rows in ascending code order, those marked as not existing
    // included, but none of the filler. These are separate objects from the ones kind returns, so
    // compare codes, not addresses.
    return std::begin(ROWS);
}

const MessageKind* MessageCatalogue::end() {
    // One past the last row, so it must not be dereferenced.
    return std::end(ROWS);
}
