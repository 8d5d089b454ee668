#pragma once

#include <atomic>

// A process-wide seam: the one implementation of `Interface` that the
// application installs at start-up (and a test installs for itself), read by
// any thread. nullptr uninstalls; what is installed must outlive its users.
template <class Interface>
class Installable {
public:
    static void install(Interface* implementation) { slot().store(implementation); }
    static Interface* installed() { return slot().load(); }

private:
    static std::atomic<Interface*>& slot() {
        static std::atomic<Interface*> current{nullptr};
        return current;
    }
};
