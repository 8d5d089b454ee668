#include "comms/ALIInportTxRx.h"

#include <cerrno>

#include "dezedu/DebugLog.h"

namespace {

std::string nodePath(int port) { return "/dev/dlout" + std::to_string(port - 1); }

}  // namespace

void logThreadCreationError(const char* lead, int error) {
    if (error == EAGAIN) {
        DebugLog(DebugLog::ALWAYS) << lead << "Not enough system resources to create a"
                                   << "process for the new thread. \n OR ";
        DebugLog(DebugLog::ALWAYS) << "More than PTHREAD_THREADS_MAX threads" << "are already active.";
    } else {
        DebugLog(DebugLog::ALWAYS) << lead << "Unknown Error.";
    }
}

ALIInportTxRx::ALIInportTxRx(int port)
    : port_(port), path_(nodePath(port)), slave_(std::make_unique<BDTPSlave>(path_)) {}

void ALIInportTxRx::reset() {
    slave_->reset();
    hasThread_ = false;
}

int ALIInportTxRx::queueBytes(int length, const std::uint8_t* bytes) {
    if (length <= 0 || length > BDTPTransport::FRAME_SIZE) return 0;
    if (!BDTPTransport::fitsFrame(bytes, length)) {
        DebugLog(DebugLog::ALWAYS) << "ALIInportTxRx::queueBytes  -  a packet of " << length
                                   << " bytes does not fit one frame; refused on port " << port_;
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
    const int error = pthread_create(&thread_, nullptr, slaveThreadEntry, this);
    if (error != 0) {
        logThreadCreationError("ALIInportTxRx::startSlaveDaemon  -  Thread Creation Error:", error);
        return false;
    }
    hasThread_ = true;
    return true;
}
