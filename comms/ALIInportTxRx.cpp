#include "comms/ALIInportTxRx.h"

#include "diag/DebugLog.h"

ALIInportTxRx::ALIInportTxRx(Port port)
    : port_(port), path_(port.nodePath()), slave_(std::make_unique<BDTPSlave>(path_)) {}

void ALIInportTxRx::reset() {
    slave_->reset();
    thread_.forget();
}

int ALIInportTxRx::queueBytes(int length, const std::uint8_t* bytes) {
    if (length <= 0 || length > BDTPTransport::FRAME_SIZE) return 0;
    if (!BDTPTransport::fitsFrame(bytes, length)) {
        DebugLog(DebugLog::ALWAYS) << "ALIInportTxRx::queueBytes  -  a packet of " << length
                                   << " bytes does not fit one frame; refused on port " << port_.number();
        return 0;
    }
    MonitoredQueue temporary(1, length);
    if (temporary.pushBuffer(bytes, length) == 0) {
        DebugLog(DebugLog::ALWAYS) << "ALIInportTxRx:queueBytes() Failed to push onto temp buffer!";
        return 0;
    }
    return slave_->sendAppPacket(&temporary, 0);
}

int ALIInportTxRx::getAppPacket(MonitoredQueue* out, int maxLength) {
    return slave_->getAppPacket(out, 0, maxLength);
}

void* ALIInportTxRx::slaveThreadEntry(void* object) {
    static_cast<ALIInportTxRx*>(object)->slave_->slaveDaemon();
    return nullptr;
}

bool ALIInportTxRx::startSlaveDaemon() {
    return thread_.start(slaveThreadEntry, this, "ALIInportTxRx::startSlaveDaemon  -  Thread Creation Error:");
}

pthread_t ALIInportTxRx::threadId() {
    pthread_t id{};
    thread_.get(id);
    return id;
}
