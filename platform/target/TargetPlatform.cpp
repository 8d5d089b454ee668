/*
 * Forwards the platform calls to the system functions of the same names, so results and errno
 * reach the caller unchanged. It keeps no state and takes no lock, so the only rules on order and
 * threads are the system's own.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/Platform.h"

// On the board every call is the system call on the path as given.
namespace platform {

// Returns the path unchanged, so code that passes the result to a system function itself names the
// same file as platform::open does.
std::string boardPath(const std::string& path) {
    return path;
}

int open(const char* path, int flags, mode_t mode) {
    // The leading :: matters here and below: without it the name would find the function being
    // defined, which would call itself.
    return ::open(path, flags, mode);
}

int close(int fd) {
    return ::close(fd);
}

ssize_t read(int fd, void* buf, size_t count) {
    return ::read(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count) {
    return ::write(fd, buf, count);
}

off_t lseek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}

int ioctl(int fd, unsigned long request, void* arg) {
    return ::ioctl(fd, request, arg);
}

// The system's ioctl is variadic and converts nothing, so the overload chosen decides whether a
// pointer or a long is passed on.
int ioctl(int fd, unsigned long request, long value) {
    return ::ioctl(fd, request, value);
}

int stat(const char* path, struct stat* st) {
    return ::stat(path, st);
}

int fstat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}

char* getcwd(char* buf, size_t size) {
    return ::getcwd(buf, size);
}

int mkdir(const char* path, mode_t mode) {
    return ::mkdir(path, mode);
}

int rmdir(const char* path) {
    return ::rmdir(path);
}

int unlink(const char* path) {
    return ::unlink(path);
}

int rename(const char* from, const char* to) {
    return std::rename(from, to);
}

DIR* opendir(const char* path) {
    return ::opendir(path);
}

int chmod(const char* path, mode_t mode) {
    return ::chmod(path, mode);
}

int tcgetattr(int fd, struct termios* settings) {
    return ::tcgetattr(fd, settings);
}

int tcsetattr(int fd, int actions, const struct termios* settings) {
    return ::tcsetattr(fd, actions, settings);
}

}  // namespace platform
