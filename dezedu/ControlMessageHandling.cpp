/*
 * Supplies the default verdicts for received control, status and system messages. Control and
 * discovery messages are judged by their purpose; the others get a fixed 1 without being read.
 */
#include "dezedu/ControlMessageHandling.h"

#include "dezedu/Control.h"
#include "dezedu/SystemDiscovery.h"

// Acknowledgements fall to the default: START_FTP_SERVER gives 1, but FTP_STARTED gives 0, as does
// a purpose that the enum doesn't list.
int ControlMessageHandling::process(const ControlKel& message) {
    switch (message.getPurpose()) {
        case Control::START_FTP_SERVER:
        case Control::STOP_FTP_SERVER:
        case Control::ENCRYPTION_ENABLE:
        case Control::ENCRYPTION_DISABLE:
            return 1;
        default:
            return 0;
    }
}

int ControlMessageHandling::process(const StatusRequestKel&) {
    return 1;
}
int ControlMessageHandling::process(const SystemKel&) {
    return 1;
}
int ControlMessageHandling::process(const SystemLoginQueryKel&) {
    return 1;
}
int ControlMessageHandling::process(const SystemDismissUserKel&) {
    return 1;
}
int ControlMessageHandling::process(const SystemDismissServerKel&) {
    return 1;
}

int ControlMessageHandling::process(const SystemDiscoveryKel& message) {
    return message.getPurpose() == SystemDiscovery::MSA_QUERY ? 1 : 0;
}
