/*
 * Holds the request for an upgrade, starts its thread and passes the CIP's block requests on to
 * it. The setters fill pending_ under the lock; startUpdate copies it to running_, so later
 * changes touch only the next upgrade. updating_ is set before the thread starts and cleared by
 * finished when the thread ends, and both startUpdate and queueBytes go by it.
 */
#include "upgrade/CipUpdate.h"

#include "diag/DebugLog.h"
#include "upgrade/DetachedAttributes.h"

CipUpdate::CipUpdate(ScanControl& scan, ThreadCreate create) : scan_(scan), create_(create) {}

CipUpdate::~CipUpdate() {
    // The thread is detached and cannot be joined, so the wait on updating_ takes the place of a
    // join.
    std::unique_lock<std::mutex> guard(lock_);
    ended_.wait(guard, [this] { return !updating_; });
}

bool CipUpdate::isUpdating() const {
    std::lock_guard<std::mutex> guard(lock_);
    return updating_;
}

void CipUpdate::setCipName(const UnicodeString& name) {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.cipName = name;
}

void CipUpdate::setTargetUid(const UID& uid) {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.targetUid = uid;
}

void CipUpdate::setRequesterUid(const UID& uid) {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.requesterUid = uid;
}

void CipUpdate::setTargetPort(int port) {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.targetPort = port;
}

void CipUpdate::setReplyPort(int port) {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.replyPort = port;
}

int CipUpdate::startUpdate() {
    std::lock_guard<std::mutex> guard(lock_);
    if (updating_) {
        DebugLog(DebugLog::ALWAYS) << "CipUpdate::startUpdate  -  an upgrade is running; refused";
        return 0;
    }
    running_ = pending_;
    const DetachedAttributes detached;
    // Set before the thread exists and under the lock, which finished needs as well: even a thread
    // that ends at once cannot clear the flag before startUpdate is through.
    updating_ = true;
    const int error = create_(&updateThread_, detached.get(), &CipUpdate::updateThreadEntry, this);
    if (error != 0) {
        updating_ = false;
        DebugLog(Debug::UPGRADES) << "CipUpdate::startUpdate  -  Thread Creation Error:";
        DebugLog(Debug::UPGRADES) << "Not enough system resources to create a"
                                  << "process for the new thread. \n OR ";
        DebugLog(Debug::UPGRADES) << "More than PTHREAD_THREADS_MAX threads"
                                  << "are already active.";
        return 0;
    }
    return 1;
}

int CipUpdate::queueBytes(int port, int length, const std::uint8_t* bytes) {
    int active = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Zero stands for no upgrade here, so a running upgrade with target port 0 gets no
        // requests either.
        if (updating_) active = running_.targetPort;
    }
    if (active == 0 || port != active || length > SLOT_SIZE) {
        DebugLog(Debug::UPGRADES) << "CipUpdate::queueBytes - Dropped " << length
                                  << " bytes from port " << port
                                  << (active == 0      ? ": no CIP upgrade runs"
                                      : port != active ? ": not the port of the CIP upgraded"
                                                       : ": longer than a block request");
        return 0;
    }
    const int queued = receiveQueue_.pushBuffer(bytes, length);
    DebugLog(Debug::UPGRADES) << (queued != 0 ? "CipUpdate::queueBytes - Queued "
                                              : "CipUpdate::queueBytes - Failed to Q ")
                              << length << " bytes";
    return queued;
}

void* CipUpdate::updateThreadEntry(void* update) {
    static_cast<CipUpdate*>(update)->cipUpdateDaemon();
    return nullptr;
}

// The last the update thread does with the object: after it, the object may go.
void CipUpdate::finished() {
    std::lock_guard<std::mutex> guard(lock_);
    updating_ = false;
    // Notified with the lock held, so that the waiting destructor cannot go on and destroy ended_
    // during the call.
    ended_.notify_all();
}
