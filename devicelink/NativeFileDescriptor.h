#pragma once

#include "foundation/FileDescriptor.h"

// The descriptor of an opened data-link node. Only its class name sets it
// apart; destroying it never closes the node (its socket does).
class NativeFileDescriptor : public FileDescriptor {
public:
    NativeFileDescriptor() = default;
    explicit NativeFileDescriptor(int handle) : FileDescriptor(handle) {}
};
