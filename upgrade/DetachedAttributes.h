#pragma once

#include <pthread.h>

// The attributes of a thread that nobody joins: its resources go when it ends.
class DetachedAttributes {
public:
    DetachedAttributes() {
        pthread_attr_init(&attributes_);
        pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED);
    }
    ~DetachedAttributes() { pthread_attr_destroy(&attributes_); }
    DetachedAttributes(const DetachedAttributes&) = delete;
    DetachedAttributes& operator=(const DetachedAttributes&) = delete;
    const pthread_attr_t* get() const { return &attributes_; }

private:
    pthread_attr_t attributes_;
};
