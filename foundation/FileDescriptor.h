#pragma once

#include "foundation/String.h"

// A native file descriptor of the operating system, as a value. Destroying
// one never closes the handle.
class FileDescriptor : public Object {
public:
    // Standard input, output and error (handles 0, 1 and 2).
    static const FileDescriptor in;
    static const FileDescriptor out;
    static const FileDescriptor err;

    FileDescriptor() = default;
    explicit FileDescriptor(int handle) : nativeHandle_(handle) {}
    FileDescriptor(const FileDescriptor& other)
        : Object(other), nativeHandle_(other.nativeHandle_) {}
    FileDescriptor& operator=(const FileDescriptor& other) {
        nativeHandle_ = other.nativeHandle_;
        return *this;
    }

    bool valid() const { return nativeHandle_ != -1; }
    int getNativeHandle() const { return nativeHandle_; }
    void setNativeHandle(int handle) { nativeHandle_ = handle; }

    // Another descriptor (of any derived class) with the same handle.
    bool equals(const Object* o) const override;
    // "FileDescriptor [nativeHandle=2]".
    String toString() const override;

private:
    int nativeHandle_ = -1;
};
