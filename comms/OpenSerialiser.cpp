/*
 * Stretches one lock over the whole use of a device node: a successful openNode returns with the
 * lock held, and closeNode gives it back. Both calls have to come from the same thread, because
 * the mutex refuses an unlock by another. The two singletons have separate locks, so a user of one
 * does not hold up users of the other.
 */
#include "comms/OpenSerialiser.h"

#include <chrono>
#include <cstdio>

#include "diag/DebugLog.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

OpenSerialiser::OpenSerialiser(const char* className, const char* openName, const char* closeName,
                               const char* lockText)
    : className_(className), openName_(openName), closeName_(closeName), lockText_(lockText) {}

int OpenSerialiser::openNode(const char* path, int flags) {
    if (acquireLock() != 1) {
        // Written without a line end, as the text continues the caller's line.
        std::string text =
            className_ + "::" + openName_ + " could not acquire " + lockText_ + " lock.";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return -1;
    }
    openFlag_ = 1;
    int fd = platform::open(path, flags);
    if (fd < 0) {
        openFlag_ = 0;
        DebugLog(DebugLog::ALWAYS)
            << className_ << "::" << openName_ << " - failed to open " << path;
        // A failed open gives the lock back itself, so the caller has nothing to close; a
        // closeNode after it finds the flag at 0 and leaves the lock alone.
        releaseLock();
        return -1;
    }
    return fd;
}

int OpenSerialiser::closeNode(int fd) {
    if (openFlag_ == 0) {
        DebugLog(DebugLog::ALWAYS) << className_ << "::" << closeName_ << "() device was not open.";
        return -1;
    }
    const bool closed = platform::close(fd) == 0;
    if (!closed)
        DebugLog(DebugLog::ALWAYS)
            << className_ << "::" << closeName_ << "() could not close device";
    // Cleared while the lock is still held: after the release, this 0 could overwrite the 1 set by
    // the next thread to open.
    openFlag_ = 0;
    platform::clock().sleepFor(std::chrono::milliseconds(10));
    releaseLock();
    return closed ? 0 : -1;
}

DeviceComms::DeviceComms() : OpenSerialiser("DeviceComms", "dopen", "dclose", "deviceCommsMux") {}

DeviceComms& DeviceComms::instance() {
    static DeviceComms serialiser;
    return serialiser;
}

DiInterface::DiInterface() : OpenSerialiser("DiInterface", "diopen", "diclose", "DiInterface") {}

DiInterface& DiInterface::instance() {
    static DiInterface serialiser;
    return serialiser;
}
