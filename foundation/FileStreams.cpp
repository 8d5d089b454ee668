/*
 * Unbuffered byte streams directly over system calls. Each stream either adopts a given descriptor
 * or opens a file in init, and holds the handle in fd_, where -1 means closed. Calls go through
 * the platform layer, with opening, reading and writing repeated when a signal interrupts them.
 * Input from a file also counts down remaining_, the bytes left of the size found at opening, and
 * reports the end from that count.
 */
#include "foundation/FileStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "foundation/Exceptions.h"
#include "foundation/Report.h"
#include "platform/Platform.h"

namespace {

// The system call `call`, repeated while a signal interrupts it.
template <class F>
auto retried(F&& call) -> decltype(call()) {
    decltype(call()) result;
    do {
        // Runs at least once; errno is looked at only after a negative result, since a successful
        // call need not reset it.
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Opens a file's stored path; -1 with errno on failure.
int openPath(const File& file, int flags, mode_t mode = 0) {
    // Held in a local so that the text outlives every repetition of the open.
    const std::unique_ptr<char[]> path(file.getPath().toCharArray());
    return retried([&] { return platform::open(path.get(), flags, mode); });
}

}  // namespace

// The stream takes over the handle: although a FileDescriptor never closes anything, the
// destructor here closes every handle but standard input.
FileInputStream::FileInputStream(FileDescriptor fd) {
    if (!fd.valid()) {
        throw new IoException("FileInputStream::<init>(FileDescriptor)");
    }
    fd_ = fd;
}

FileInputStream::FileInputStream(File file) {
    init(file);
}

FileInputStream::FileInputStream(const String& path) : FileInputStream(File(String(), path)) {}

FileInputStream::~FileInputStream() {
    if (fd_.getNativeHandle() == STDIN_FILENO) {
        return;
    }
    // An exception leaving a destructor would end the process, so a failed close is reported
    // instead.
    try {
        close();
    } catch (Exception* e) {
        reportAndDelete(e);
    }
}

void FileInputStream::init(File file) {
    const int handle = openPath(file, O_RDONLY);
    if (handle < 0) {
        // SecurityException is not an IoException, so a handler for the latter does not catch a
        // denied open.
        if (errno == EACCES) {
            throw new SecurityException("FileInputStream::init: open");
        }
        throw new IoException("FileInputStream::init: open");
    }
    struct stat st {};
    if (platform::fstat(handle, &st) != 0) {
        // Closed here: a constructor that fails has no destructor to do it.
        platform::close(handle);
        throw new IoException("FileInputStream::init: fstat");
    }
    // Stored only once both calls have succeeded, so a failed init leaves fd_ without a handle.
    fd_.setNativeHandle(handle);
    remaining_ = static_cast<int>(st.st_size);
    unbounded_ = false;
}

void FileInputStream::close() {
    if (!fd_.valid()) {
        return;
    }
    if (platform::close(fd_.getNativeHandle()) != 0) {
        throw new IoException("FileInputStream::close");
    }
    // Makes a second close, including the destructor's, do nothing.
    fd_.setNativeHandle(-1);
}

int FileInputStream::read() {
    if (remaining_ <= 0 && !unbounded_) {
        return -1;
    }
    Ubyte b = 0;
    // Anything but one byte is a failure, so a file that shrank after opening ends in an exception
    // here, not in -1.
    if (retried([&] { return platform::read(fd_.getNativeHandle(), &b, 1); }) != 1) {
        throw new IoException("FileInputStream::read");
    }
    --remaining_;
    return b;
}

int FileInputStream::read(Ubyte* buf, int len) {
    if (remaining_ <= 0 && !unbounded_) {
        return -1;
    }
    // May deliver fewer bytes than asked. A 10-byte file read in blocks of 8 gives 8, then 2, then
    // -1 without a system call. len is not cut to remaining_, so a file that has grown can take
    // the count below zero, which is why the end test is <= 0.
    const ssize_t n = retried(
        [&] { return platform::read(fd_.getNativeHandle(), buf, static_cast<size_t>(len)); });
    if (n < 0) {
        throw new IoException("FileInputStream::read");
    }
    remaining_ -= static_cast<int>(n);
    return static_cast<int>(n);
}

FileOutputStream::FileOutputStream(FileDescriptor fd) {
    if (!fd.valid()) {
        throw new IoException("FileOutputStream::<init>(FileDescriptor )");
    }
    fd_ = fd;
}

FileOutputStream::FileOutputStream(File file, bool append) {
    init(file, append);
}

FileOutputStream::FileOutputStream(const String& path, bool append)
    : FileOutputStream(File(String(), path), append) {}

FileOutputStream::~FileOutputStream() {
    const int handle = fd_.getNativeHandle();
    // Standard output and error are shared by the whole process and stay open when a stream over
    // them goes away.
    if (handle == STDOUT_FILENO || handle == STDERR_FILENO) {
        return;
    }
    try {
        close();
    } catch (Exception* e) {
        reportAndDelete(e);
    }
}

void FileOutputStream::init(File file, bool append) {
    // Without append an existing file is emptied as soon as it is opened; with it, each write
    // lands at the current end.
    const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    // An existing file keeps its mode.
    const int handle = file.exists() ? openPath(file, flags) : openPath(file, flags, 0640);
    if (handle < 0) {
        if (errno == EACCES) {
            throw new SecurityException("FileOutputStream::init");
        }
        throw new IoException("FileOutputStream::init");
    }
    fd_.setNativeHandle(handle);
}

void FileOutputStream::close() {
    if (!fd_.valid()) {
        return;
    }
    try {
        // A failed flush is dropped so that the handle is still closed.
        flush();
    } catch (IoException* e) {
        delete e;
    }
    if (platform::close(fd_.getNativeHandle()) != 0) {
        throw new IoException("FileOutputStream::close");
    }
    fd_.setNativeHandle(-1);
}

void FileOutputStream::write(const Ubyte* buf, int len) {
    if (!fd_.valid()) {
        throw new IoException("FileOutputStream::write");
    }
    while (len > 0) {
        // The system may take only part of the data: if 6 of 10 bytes are written, buf moves on by
        // 6 and the loop goes on with 4. A result of 0 counts as failure, since repeating it might
        // never end.
        const ssize_t n = retried(
            [&] { return platform::write(fd_.getNativeHandle(), buf, static_cast<size_t>(len)); });
        if (n <= 0) {
            throw new IoException("FileOutputStream::write");
        }
        buf += n;
        len -= static_cast<int>(n);
    }
}

void FileOutputStream::write(int b) {
    const Ubyte byte = static_cast<Ubyte>(b);
    // Goes through the block form and so shares its check for a closed stream.
    write(&byte, 1);
}
