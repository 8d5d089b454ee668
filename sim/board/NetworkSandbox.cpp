/*
 * Builds a two-ended network out of two namespaces, one for the constructing thread and one for a
 * helper thread. The constructor makes both ends of the virtual cable in its own namespace, waits
 * for the helper to publish its thread id, moves one end over and then configures it through
 * run(). Work is passed through a single slot guarded by the mutex, with one condition variable
 * signalling start-up, new work, completion and stopping.
 */
#include "sim/board/NetworkSandbox.h"

#include <arpa/inet.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace sim {

sockaddr_in socketAddress(const char* dotted, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, dotted, &a.sin_addr);
    return a;
}

namespace {

// Runs the system's ip tool with fixed arguments, in the caller's namespace.
bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::vector<char*> argv;
    // These pointers refer into the strings of args, which must not change until the child has
    // been started.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv("/usr/sbin/ip", argv.data());
        ::execv("/sbin/ip", argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Failing to fork counts as failure, and so does exit code 127, which the child gives when
    // neither path could be executed.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

NetworkSandbox::NetworkSandbox() {
    if (::unshare(CLONE_NEWNET) != 0) {
        fail("cannot create a network namespace (needs root or CAP_SYS_ADMIN)");
        return;
    }
    if (!ip({"link", "set", "lo", "up"}) ||
        !ip({"link", "add", "eth0", "type", "veth", "peer", "name", "kelpeer"}) ||
        !ip({"addr", "add", std::string(UNIT_ADDRESS) + "/24", "broadcast", BROADCAST, "dev",
             "eth0"})) {
        fail("cannot set up eth0 with the ip tool");
        return;
    }
    peer_ = std::thread([this] { peerLoop(); });
    std::unique_lock<std::mutex> guard(lock_);
    // The helper's namespace has to exist before an interface can be moved there.
    changed_.wait(guard, [this] { return peerTid_ != 0 || peerFailed_; });
    if (peerFailed_) {
        fail("cannot create the peer's namespace");
        return;
    }
    const pid_t tid = peerTid_;
    // run() takes the same mutex below, so holding it any longer would deadlock.
    guard.unlock();
    // The thread id is needed because the process id would name the main thread, which is not in
    // the helper's namespace.
    if (!ip({"link", "set", "kelpeer", "netns", std::to_string(tid)}) ||
        !ip({"link", "set", "eth0", "up"})) {
        fail("cannot move the peer's end of the cable");
        return;
    }
    bool configured = false;
    // A child process inherits the namespace of the thread that forks it, so ip has to be started
    // from the helper to see the moved interface.
    run([&configured] {
        configured = ip({"link", "set", "lo", "up"}) &&
                     ip({"addr", "add", std::string(PEER_ADDRESS) + "/24", "broadcast", BROADCAST,
                         "dev", "kelpeer"}) &&
                     ip({"link", "set", "kelpeer", "up"});
    });
    if (!configured) {
        fail("cannot configure the peer's interface");
        return;
    }
    ready_ = true;
}

NetworkSandbox::~NetworkSandbox() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (peer_.joinable()) peer_.join();
}

bool NetworkSandbox::fail(const std::string& why) {
    reason_ = why;
    return false;
}

void NetworkSandbox::peerLoop() {
    const bool own = ::unshare(CLONE_NEWNET) == 0;
    std::unique_lock<std::mutex> guard(lock_);
    peerFailed_ = !own;
    peerTid_ = own ? static_cast<pid_t>(::syscall(SYS_gettid)) : 0;
    changed_.notify_all();
    if (!own) return;
    for (;;) {
        changed_.wait(guard, [this] { return stopping_ || !workDone_; });
        if (stopping_) return;
        std::function<void()> work = work_;
        // Work runs without the mutex, so a long job does not block the destructor from setting
        // stopping_.
        guard.unlock();
        work();
        guard.lock();
        workDone_ = true;
        changed_.notify_all();
    }
}

// Needs a live peer thread, so check ready() first, and allows one caller at a time because there
// is a single work slot. Since it returns only after the work is done, the work may capture the
// caller's locals by reference.
void NetworkSandbox::run(const std::function<void()>& work) {
    std::unique_lock<std::mutex> guard(lock_);
    work_ = work;
    workDone_ = false;
    changed_.notify_all();
    changed_.wait(guard, [this] { return workDone_; });
}

NetworkSandbox& programNetwork() {
    static NetworkSandbox network;
    return network;
}

}  // namespace sim
