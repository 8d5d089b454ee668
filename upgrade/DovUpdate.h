#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "devicelink/UpdateModule.h"
#include "upgrade/PortThreads.h"
#include "upgrade/Upgraders.h"

// Writes the uploaded DOV image into the DOV on one DOV-side port, on a
// thread of its own, and replies the outcome to whoever asked. For the time
// of the upgrade the port's slave thread is stopped, so that the update module
// can speak to the DOV over the port's node; afterwards it is started again
// and the DOV greeted anew (echo, ping).
//
// Start-up builds one and hands it to the upgrade handling; it must outlive
// its update thread (the destructor waits for it). Each started update works
// on its own copy of the request: the setters never change a running one.
class DovUpdate final : public DovUpgrader {
public:
    static constexpr const char* IMAGE_PATH = "/home/adminupgrade_user/DOV.IMG";

    // The module writes the image; the threads are those of the unit's ports.
    DovUpdate(UpdateModule& module, PortThreads& threads) : module_(module), threads_(threads) {}
    DovUpdate(const DovUpdate&) = delete;
    DovUpdate& operator=(const DovUpdate&) = delete;
    ~DovUpdate();

    bool isUpdating() const override;
    void setPortNum(int port) override;
    void setTargetUid(const UID& target) override;
    void setReplyPort(int port) override;
    void setRequesterUid(const UID& requester) override;
    // Starts a detached update thread on a copy of the request; 1, or 0 when
    // one runs already or no thread could be made.
    int startUpdate() override;

    // The data-link node of a DOV-side port: /dev/dlout0 for port 1.
    static std::string devicePath(int port);
    // The upgrade itself, on the calling thread: stops the port's slave, runs
    // the module, starts the slave again; the module's result code, or
    // UNKNOWN_ERROR when the slave could not be stopped.
    int writeDOVFileToDOV(int port);

private:
    struct Request {
        int port = 0;
        int replyPort = 0;
        UID target;
        UID requester;
    };
    struct Job;

    static void* updateThreadEntry(void* job);
    // The thread's work: the upgrade, then the reply.
    void dovUpdateDaemon(const Request& request);
    void finished();

    UpdateModule& module_;
    PortThreads& threads_;
    mutable std::mutex lock_;  // guards the request and the running flag
    std::condition_variable idle_;
    Request request_;
    bool updating_ = false;
};
