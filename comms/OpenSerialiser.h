#pragma once

#include <string>

#include "comms/MutexObject.h"

// Gives one thread at a time a device node, from its open through the
// serialiser to its close through it: the open takes the lock and keeps it,
// the close releases it after a 10 ms pause that separates the last access of
// one user from the first of the next.
class OpenSerialiser : public MutexObject {
public:
    // The descriptor, or -1; on success the caller holds the serialiser.
    int openNode(const char* path, int flags);
    // 0 when closed and released, -1 otherwise. The serialiser is released
    // even when the system refuses the close, so that it cannot stay held for ever.
    int closeNode(int fd);

protected:
    // The texts of the lines: the class, its open and close operations and its lock.
    OpenSerialiser(const char* className, const char* openName, const char* closeName,
                   const char* lockText);

private:
    std::string className_;
    std::string openName_;
    std::string closeName_;
    std::string lockText_;
    int openFlag_ = 0;
};

// The matrix node and the CIP-side data-link nodes.
class DeviceComms : public OpenSerialiser {
public:
    static DeviceComms& instance();
    int dopen(const char* path, int flags) { return openNode(path, flags); }
    int dclose(int fd) { return closeNode(fd); }

private:
    DeviceComms();
};

// The device-information node.
class DiInterface : public OpenSerialiser {
public:
    static DiInterface& instance();
    int diopen(const char* path, int flags) { return openNode(path, flags); }
    int diclose(int fd) { return closeNode(fd); }

private:
    DiInterface();
};
