/*
 * Serves one DOV-side port by passing packets to and from its BDTPSlave, whose slaveDaemon() runs
 * on the thread started here. queueBytes() turns away what cannot travel in one frame before the
 * slave sees it.
 */
#include "comms/ALIInportTxRx.h"

#include "diag/DebugLog.h"

ALIInportTxRx::ALIInportTxRx(Port port) : port_(port), slave_(std::make_unique<BDTPSlave>(port)) {}

void ALIInportTxRx::reset() {
    slave_->reset();
    thread_.forget();
}

int ALIInportTxRx::queueBytes(int length, const std::uint8_t* bytes) {
    // A length outside 1 to FRAME_SIZE is refused without a line.
    if (length <= 0 || length > BDTPTransport::FRAME_SIZE) return 0;
    if (!BDTPTransport::fitsFrame(bytes, length)) {
        DebugLog(DebugLog::ALWAYS)
            << "ALIInportTxRx::queueBytes  -  a packet of " << length
            << " bytes does not fit one frame; refused on port " << port_.number();
        return 0;
    }
    return slave_->sendAppPacket(bytes, length);
}

int ALIInportTxRx::getAppPacket(std::uint8_t* out, int capacity) {
    return slave_->getAppPacket(out, capacity);
}

void* ALIInportTxRx::slaveThreadEntry(void* object) {
    static_cast<ALIInportTxRx*>(object)->slave_->slaveDaemon();
    return nullptr;
}

bool ALIInportTxRx::startSlaveDaemon() {
    // The thread reaches this object through a plain pointer, so the object must outlive it.
    return thread_.start(slaveThreadEntry, this,
                         "ALIInportTxRx::startSlaveDaemon  -  Thread Creation Error:");
}

pthread_t ALIInportTxRx::threadId() {
    pthread_t id{};
    thread_.get(id);
    return id;
}
