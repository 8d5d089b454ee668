/*
 * Acts on control, status, system and login messages for the unit. An overload typically takes the
 * port and source from the message, finishes any local work and then hands the reply to the shared
 * DezeduHandlerKel sender, so a reply goes back the way its request came. The result is 1 for a
 * handled message and 0 for one that was not, except that a reset returns whatever the reboot
 * gave.
 */
#include "handling/ControlHandlingKel.h"

#include <cstring>
#include <vector>

#include "app/KelApp.h"
#include "core/DynamicDB.h"
#include "dezedu/Control.h"
#include "dezedu/DezeduHandlerKel.h"
#include "dezedu/StatusRequest.h"
#include "dezedu/System.h"
#include "dezedu/SystemDiscovery.h"
#include "dezedu/SystemLogin.h"
#include "dezedu/SystemUser.h"
#include "diag/DebugLog.h"
#include "platform/ProgramRunner.h"
#include "store/PersistDB.h"

namespace {

int arrival(const Packet& message) {
    return static_cast<int>(message.getPort());
}

DezeduHandlerKel& sender() {
    return DezeduHandlerKel::instance();
}

}  // namespace

int ControlHandlingKel::process(const ControlKel& m) {
    const int port = arrival(m);
    const UID& source = m.getSource();
    switch (m.getPurpose()) {
        case Control::SOFTWARE_RESET:
        case Control::WATCHDOG_NO_RESET:
            return KelApp::instance().rebootSystem();
        case Control::START_FTP_SERVER:
            // This blocks until the program ends or the limit expires, so with the default limit
            // the reply can come up to about 60 seconds after the request.
            runCleanup();
            sender().replyFtpStarted(port, source);
            return 1;
        case Control::STOP_FTP_SERVER:
            sender().replyFtpStopped(port, source);
            return 1;
        case Control::ENCRYPTION_ENABLE:
            sender().replyEncryptionEnabled(port, source);
            return 1;
        case Control::ENCRYPTION_DISABLE:
            sender().replyEncryptionDisabled(port, source);
            return 1;
        default:
            return 0;
    }
}

// Gives the caller no result: a failed clean-up only leaves a log line, and the reply follows
// either way.
void ControlHandlingKel::runCleanup() const {
    const platform::ProgramResult result = platform::runProgram({CLEANUP_PROGRAM}, cleanupLimit_);
    if (result.succeeded()) return;
    DebugLog line(DebugLog::ALWAYS);
    line << "ControlKel::process() - clean-up " << CLEANUP_PROGRAM;
    // The meaning of result.value depends on the outcome: an exit status, a signal number or an
    // errno code for strerror. It must not be read before the outcome is known.
    switch (result.outcome) {
        case platform::ProgramResult::Outcome::Exited:
            line << " failed with exit status " << result.value;
            break;
        case platform::ProgramResult::Outcome::Signalled:
            line << " was ended by signal " << result.value;
            break;
        case platform::ProgramResult::Outcome::TimedOut:
            line << " did not end within " << cleanupLimit_.count() << " ms and was killed";
            break;
        case platform::ProgramResult::Outcome::Failed:
            line << " could not be run: " << std::strerror(result.value);
            break;
    }
}

int ControlHandlingKel::process(const StatusRequestKel& m) {
    // A vector of Link* does not convert to a vector of const Link*, so a second vector is built
    // from the iterators. Only the pointers are copied, not the links.
    const std::vector<Link*> links = DynamicDB::instance().getAllLinks();
    sender().sendKelReportNet(arrival(m), m.getSource(),
                              std::vector<const Link*>(links.begin(), links.end()));
    return 1;
}

int ControlHandlingKel::process(const SystemKel& m) {
    if (m.getPurpose() == System::INFO) sender().replySystemInfo(arrival(m), m.getSource());
    return 1;
}

int ControlHandlingKel::process(const SystemLoginQueryKel& m) {
    const int port = arrival(m);
    const int result = store_.loginUser(m.getUserName(), m.getPassword());
    sender().replySystemLogin(port, m.getSource(), m.getUserName(), result);
    // Tested whatever the login result was, so a refused login from a port without a link also
    // leads to a ping.
    if (DynamicDB::instance().getLink(port) == nullptr) {
        DebugLog(Debug::CRITICAL_ERRORS) << " Sending another ping to Logging in Device ";
        sender().sendDevicePing(port);
    }
    return 1;
}

int ControlHandlingKel::process(const SystemDismissUserKel& m) {
    sender().replyDismissUser(arrival(m), m.getSource(), 1);
    return 1;
}

int ControlHandlingKel::process(const SystemDismissServerKel& m) {
    sender().replyDismissServer(arrival(m), m.getSource(), 1);
    return 1;
}

int ControlHandlingKel::process(const SystemDiscoveryKel& m) {
    // The base class handles the message first; if it returns 0, no discovery reply is sent.
    if (ControlMessageHandling::process(m) == 0) return 0;
    sender().replySystemDiscovery(arrival(m), m.getSource());
    return 1;
}
