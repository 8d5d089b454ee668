#include "foundation/Semaphore.h"

#include <cerrno>

#include "foundation/Exceptions.h"
#include "foundation/Report.h"

namespace {

// Counts a thread as waiting for as long as it is inside wait, also when it
// leaves by cancellation.
class Waiting {
public:
    explicit Waiting(std::atomic<int>& waiters) : waiters_(waiters) { ++waiters_; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() { --waiters_; }

private:
    std::atomic<int>& waiters_;
};

}  // namespace

Semaphore::Semaphore(const String& name, int startCount, int) {
    init(name, startCount);
}

void Semaphore::init(const String& name, int startCount) {
    name_ = name;
    if (startCount < 0) {
        throw new Exception(String("Semaphore(int , int ): startCount=") + startCount);
    }
    if (sem_init(&semaphore_, 0, static_cast<unsigned int>(startCount)) != 0) {
        throw new Exception(name_ + " Semaphore::init failed!");
    }
}

Semaphore::~Semaphore() {
    releaseWaiters();
    if (sem_destroy(&semaphore_) != 0) {
        reportAndDelete(new Exception(name_ + " Semaphore::~Semaphore"));
    }
}

void Semaphore::wait() {
    const Waiting waiting(waiters_);
    while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
    }
}

void Semaphore::signal() {
    if (sem_post(&semaphore_) != 0) {
        throw new Exception(name_ + " Semaphore::signal");
    }
}

void Semaphore::post() {
    signal();
}

void Semaphore::releaseWaiters() {
    try {
        if (sem_trywait(&semaphore_) == 0) {
            // The count was above 0, so nobody waits: give it back.
            post();
            return;
        }
        // One post for every waiter, and one more that stays in the count.
        for (int i = waiters_.load(); i >= 0; --i) {
            post();
        }
    } catch (Exception* e) {
        delete e;
    }
}
