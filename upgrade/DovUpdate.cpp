/*
 * Runs one DOV upgrade at a time on a detached thread. The setters fill a shared request under the
 * lock; startUpdate() copies it into a job and hands that to the new thread. The thread stops the
 * port's slave, lets the update module write the image, starts the slave again, replies the result
 * code, and last clears the running flag. That flag stands in for a join: the destructor waits on
 * it.
 */
#include "upgrade/DovUpdate.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "dezedu/DezeduHandlerKel.h"
#include "dezedu/UnitIdentity.h"
#include "diag/DebugLog.h"
#include "upgrade/DetachedAttributes.h"

namespace {

// Indexed by the module's result code, so the order must follow the UpdateModule codes. The range
// check in writeDOVFileToDOV() relies on UNKNOWN_ERROR being the last entry.
const char* const CODE_NAMES[] = {
    "DovUpdate::UpdateModule::SUCCESS",
    "DovUpdate::UpdateModule::INVALID_DEVICE",
    "DovUpdate::UpdateModule::INVALID_PATHNAME",
    "DovUpdate::UpdateModule::INVALID_UID",
    "DovUpdate::UpdateModule::FAILED_TO_OPEN_UPDATE_FILE",
    "DovUpdate::UpdateModule::INVALID_UPDATE_FILE",
    "DovUpdate::UpdateModule::FAILED_TO_OPEN_DEVICE",
    "DovUpdate::UpdateModule::TRANSMISSION_FAILED",
    "DovUpdate::UpdateModule::UNKNOWN_ERROR",
};

// Takes the value pthread_create returned, since that call reports errors by its result and not
// through errno. EAGAIN covers both shortages, hence the two messages joined by OR.
void logThreadCreationError(int error) {
    DebugLog(Debug::CRITICAL_ERRORS) << "DovUpdate::startUpdate  -  Thread Creation Error:";
    if (error == EAGAIN) {
        DebugLog(Debug::CRITICAL_ERRORS) << "Not enough system resources to create a"
                                         << "process for the new thread. \n OR ";
        DebugLog(Debug::CRITICAL_ERRORS) << "More than PTHREAD_THREADS_MAX threads"
                                         << "are already active.";
    } else {
        DebugLog(Debug::CRITICAL_ERRORS) << "DovUpdate::startUpdate  -  Unknown Error.";
    }
}

}  // namespace

// Carries the request by value through the thread's void* argument, so the thread reads its fields
// without the lock.
struct DovUpdate::Job {
    DovUpdate& update;
    Request request;
};

DovUpdate::~DovUpdate() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return !updating_; });
}

bool DovUpdate::isUpdating() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return updating_;
}

void DovUpdate::setPortNum(int port) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        request_.port = port;
    }
    DebugLog(Debug::UPGRADES) << "DovUpdate::setPortNum  -  port number is 0x" << std::hex << port;
}

void DovUpdate::setTargetUid(const UID& target) {
    const std::lock_guard<std::mutex> hold(lock_);
    request_.target = target;
}

void DovUpdate::setReplyPort(int port) {
    const std::lock_guard<std::mutex> hold(lock_);
    request_.replyPort = port;
}

void DovUpdate::setRequesterUid(const UID& requester) {
    const std::lock_guard<std::mutex> hold(lock_);
    request_.requester = requester;
}

// The lock stays held until updating_ is set. A thread that ends at once blocks in finished()
// until then; otherwise its false could be overwritten by true, and the destructor would wait for
// ever.
int DovUpdate::startUpdate() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (updating_) {
        DebugLog(DebugLog::ALWAYS)
            << "DovUpdate::startUpdate  -  a DOV upgrade runs already; not started";
        return 0;
    }
    auto job = std::make_unique<Job>(Job{*this, request_});
    const DetachedAttributes detached;
    pthread_t id{};
    const int error = pthread_create(&id, detached.get(), updateThreadEntry, job.get());
    if (error != 0) {
        logThreadCreationError(error);
        return 0;
    }
    // The thread owns the job from here and may already have deleted it; release() only forgets
    // the pointer. When creation fails, the unique_ptr still frees the job.
    job.release();
    updating_ = true;
    return 1;
}

void* DovUpdate::updateThreadEntry(void* job) {
    // Frees the job after the daemon returns, when the DovUpdate may already be gone. That works
    // because the job holds a mere reference to it.
    const std::unique_ptr<Job> owned(static_cast<Job*>(job));
    owned->update.dovUpdateDaemon(owned->request);
    return nullptr;
}

void DovUpdate::dovUpdateDaemon(const Request& request) {
    DebugLog(Debug::CRITICAL_ERRORS)
        << "SoftwareUpgradeKel::dovUpdateDaemon() : pid = " << getpid();
    const int code = writeDOVFileToDOV(request.port);
    // Replies before finished(), so isUpdating() is still true while the reply is sent.
    DezeduHandlerKel::instance().replySoftwareUpgradeEnded(request.replyPort, request.requester,
                                                           request.target, code);
    finished();
}

// Nothing of the object is touched once the lock is given back: the
// destructor may run from then on.
void DovUpdate::finished() {
    const std::lock_guard<std::mutex> hold(lock_);
    updating_ = false;
    idle_.notify_all();
}

// Ports count from 1 and nodes from 0: port 3 gives /dev/dlout2. Port 0 would give /dev/dlout-1,
// so callers must rule it out first.
std::string DovUpdate::devicePath(int port) {
    return "/dev/dlout" + std::to_string(port - 1);
}

int DovUpdate::writeDOVFileToDOV(int port) {
    const std::string device = devicePath(port);
    std::uint8_t ownUid[UID::WIRE_SIZE];
    UnitIdentity::systemUid().getBytes(ownUid);
    DebugLog(Debug::UPGRADES) << "DovUpdate::writeDOVFileToDOV()  -  path = " << device;
    DebugLog(DebugLog::ALWAYS) << IMAGE_PATH;

    // Success is 0 here but 1 for startThread() below. On failure the slave was not stopped, so
    // this returns without a restart.
    if (threads_.cancelThread(port) != 0) {
        DebugLog(Debug::CRITICAL_ERRORS) << "DovUpdate::writeDOVFileToDOV  -  failed to cancel"
                                         << " thread on slave port (" << device << ") : "
                                         << " Upgrade Aborted.  ";
        return UpdateModule::UNKNOWN_ERROR;
    }
    DebugLog(Debug::UPGRADES) << "DovUpdate::writeDovFile2Dov  -  "
                              << " Device: " << device << ", Path: " << IMAGE_PATH;
    const int code = module_.update(device.c_str(), IMAGE_PATH, ownUid);
    DebugLog(Debug::UPGRADES) << "DovUpdate::writeDovFile2Dov  -  "
                              << "Upgrade Ended with return code : " << code;
    if (code >= 0 && code <= UpdateModule::UNKNOWN_ERROR) {
        DebugLog(Debug::UPGRADES) << CODE_NAMES[code];
    } else {
        DebugLog(DebugLog::ALWAYS) << "Error encountered is unknown!";
    }

    // The slave is started again whatever the module returned, and a failed restart is only
    // logged: the caller still gets the module's code.
    if (threads_.startThread(port) == 0) {
        DebugLog(Debug::CRITICAL_ERRORS) << "DovUpdate::writeDOVFileToDOV  -  failed to Re-Start"
                                         << " thread on slave port (" << device << ").";
    } else if (code != UpdateModule::INVALID_PATHNAME) {
        // The DOV is greeted after a failed transfer too; only INVALID_PATHNAME or a slave that
        // did not start skips it.
        DezeduHandlerKel::instance().sendDeviceEcho(port);
        DezeduHandlerKel::instance().sendDevicePing(port);
    }
    return code;
}
