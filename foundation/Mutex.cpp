/*
 * Turns each nonzero pthread result into a thrown Exception pointer, except in the two
 * destructors, where an escaping exception would end the program and so the failure is only
 * reported.
 */
#include "foundation/Mutex.h"

#include "foundation/Exceptions.h"
#include "foundation/Report.h"

Mutex::Mutex() {
    if (pthread_mutex_init(&mutex_, nullptr) != 0) {
        throw new Exception("Mutex<init>");
    }
}

Mutex::~Mutex() {
    if (pthread_mutex_destroy(&mutex_) != 0) {
        reportLine("Mutex::~Mutex");
    }
}

void Mutex::lock() const {
    if (pthread_mutex_lock(&mutex_) != 0) {
        throw new Exception("Mutex::lock");
    }
}

void Mutex::unlock() const {
    if (pthread_mutex_unlock(&mutex_) != 0) {
        throw new Exception("Mutex::unlock");
    }
}

Mutex::Guard::Guard(const Mutex& mutex) : mutex_(mutex) {
    // If this throws, no Guard exists, so its destructor never unlocks a mutex that was not
    // locked.
    mutex_.lock();
}

Mutex::Guard::~Guard() {
    try {
        mutex_.unlock();
    } catch (Exception* e) {
        reportAndDelete(e);
    }
}
