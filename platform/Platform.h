#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

struct termios;

// The one seam between the firmware and the board. Code names device nodes and
// files by the absolute paths the board uses and reaches them only through
// these calls. On the target they are the system calls themselves; on the host
// a path registered by the simulated board goes to its model and every other
// absolute path is resolved under the board's root directory.
//
// Every call keeps the POSIX contract: -1 (or null) with errno set on failure.
namespace platform {

// The path the operating system sees for a board path.
std::string boardPath(const std::string& path);

int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buf, size_t count);
ssize_t write(int fd, const void* buf, size_t count);
off_t lseek(int fd, off_t offset, int whence);
// ioctl with a pointer argument, and with an argument passed by value.
int ioctl(int fd, unsigned long request, void* arg);
int ioctl(int fd, unsigned long request, long value);

int stat(const char* path, struct stat* st);
int fstat(int fd, struct stat* st);
// The working directory as a board path (on the host: below the board root,
// when it lies there).
char* getcwd(char* buf, size_t size);
int mkdir(const char* path, mode_t mode);
int rmdir(const char* path);
int unlink(const char* path);
int rename(const char* from, const char* to);
DIR* opendir(const char* path);
int chmod(const char* path, mode_t mode);

// The settings of an open terminal (the console), as tcgetattr/tcsetattr.
int tcgetattr(int fd, struct termios* settings);
int tcsetattr(int fd, int actions, const struct termios* settings);

}  // namespace platform
