/*
 * Compares and prints descriptors by handle number alone, so two without a handle (-1) are equal.
 */
#include "foundation/FileDescriptor.h"

bool FileDescriptor::equals(const Object* o) const {
    const FileDescriptor* other = dynamic_cast<const FileDescriptor*>(o);
    return other != nullptr && other->nativeHandle_ == nativeHandle_;
}

String FileDescriptor::toString() const {
    return getClassName() + " [nativeHandle=" + nativeHandle_ + "]";
}
