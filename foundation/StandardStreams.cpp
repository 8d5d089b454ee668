#include "foundation/StandardStreams.h"

#include "foundation/FileDescriptor.h"
#include "foundation/FileStreams.h"

// Built in this order and destroyed in the opposite one. The streams below
// the standard streams live for the whole program and are never deleted.
const FileDescriptor FileDescriptor::in(0);
const FileDescriptor FileDescriptor::out(1);
const FileDescriptor FileDescriptor::err(2);

BufferedInputStream StandardStreams::in(new FileInputStream(FileDescriptor(0)), 128);
PrintStream StandardStreams::out(new BufferedOutputStream(new FileOutputStream(FileDescriptor(1)),
                                                          128),
                                 true);
PrintStream StandardStreams::err(new BufferedOutputStream(new FileOutputStream(FileDescriptor(2)),
                                                          128),
                                 true);
