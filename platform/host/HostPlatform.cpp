/*
 * Routes file calls either to simulated device models or to the host's own system calls on paths
 * moved under the board root. A path registered as a device is opened by its model, and the
 * resulting node is entered in a table under its descriptor. Later calls with that descriptor find
 * the node there and go to it, while a descriptor not in the table goes to the system. The
 * devices, the root and the table sit in one Board behind one mutex, which is released before a
 * model's open or operation runs.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Platform.h"
#include "platform/host/SimulatedBoard.h"

namespace platform {
namespace host {
namespace {

std::string initialRoot() {
    const char* env = std::getenv("KEL_BOARD_ROOT");
    // An empty variable counts as unset; taken as a root it would map "/etc/x" to the host's own
    // "/etc/x".
    return env != nullptr && *env != '\0' ? env : "board";
}

// Registered devices, the board root and the open simulated nodes by descriptor.
// A model node's placeholder descriptor is a duplicate of nullDevice: opening
// "/dev/null" afresh walks the path on every open of a node.
struct Board {
    std::mutex lock;
    // Const after construction, so ModelNode's constructor reads it without taking the lock.
    const UniqueFd nullDevice{::open("/dev/null", O_RDWR | O_CLOEXEC)};
    std::string root = initialRoot();
    std::map<std::string, std::shared_ptr<SimulatedDevice>> devices;
    std::map<int, std::shared_ptr<OpenNode>> open;
};

Board& board() {
    // A function-local static is built on first use, in a thread-safe way, so a static initialiser
    // in another source file can register a device.
    static Board b;
    return b;
}

std::shared_ptr<SimulatedDevice> deviceAt(const char* path) {
    Board& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    auto it = b.devices.find(path);
    return it == b.devices.end() ? nullptr : it->second;
}

// Returns a shared pointer so that a node stays alive through a call in progress even if another
// thread closes its descriptor meanwhile.
std::shared_ptr<OpenNode> nodeFor(int fd) {
    Board& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    auto it = b.open.find(fd);
    return it == b.open.end() ? nullptr : it->second;
}

// A simulated node stats as a character device, as the board's nodes do.
int deviceStatus(struct stat* st) {
    *st = {};
    st->st_mode = S_IFCHR | 0666;
    return 0;
}

}  // namespace

ssize_t OpenNode::read(void*, size_t) {
    errno = EINVAL;
    return -1;
}

ssize_t OpenNode::write(const void*, size_t) {
    errno = EINVAL;
    return -1;
}

off_t OpenNode::lseek(off_t, int) {
    errno = ESPIPE;
    return -1;
}

int OpenNode::ioctl(unsigned long, std::uintptr_t) {
    errno = ENOTTY;
    return -1;
}

// The duplicate takes the lowest free number, or is -1 when none can be had, which platform::open
// turns into EMFILE.
ModelNode::ModelNode() : placeholder_(::fcntl(board().nullDevice.get(), F_DUPFD_CLOEXEC, 0)) {}

void setBoardRoot(const std::string& dir) {
    Board& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    // Trailing slashes go because boardPath appends a path that starts with one: "/tmp/b//"
    // becomes "/tmp/b". A lone "/" stays.
    b.root = dir;
    while (b.root.size() > 1 && b.root.back() == '/') b.root.pop_back();
}

std::string boardRoot() {
    Board& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.root;
}

void registerDevice(const std::string& path, std::shared_ptr<SimulatedDevice> device) {
    Board& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    b.devices[path] = std::move(device);
}

// Nodes already open are in the other table and stay there until their descriptors are closed.
void unregisterDevice(const std::string& path) {
    Board& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    b.devices.erase(path);
}

}  // namespace host

std::string boardPath(const std::string& path) {
    // With the root "/tmp/b", "/etc/x" becomes "/tmp/b/etc/x", while "etc/x" stays relative to the
    // working directory.
    if (path.empty() || path[0] != '/') return path;
    return host::boardRoot() + path;
}

int open(const char* path, int flags, mode_t mode) {
    if (auto device = host::deviceAt(path)) {
        std::shared_ptr<host::OpenNode> node = device->open(flags);
        // A null node means the model has set errno, so nothing that could change errno may come
        // before the return.
        if (!node) return -1;
        if (node->descriptor() < 0) {
            errno = EMFILE;
            return -1;
        }
        host::Board& b = host::board();
        std::lock_guard<std::mutex> guard(b.lock);
        b.open[node->descriptor()] = node;
        return node->descriptor();
    }
    return ::open(boardPath(path).c_str(), flags, mode);
}

int close(int fd) {
    std::shared_ptr<host::OpenNode> node;
    {
        host::Board& b = host::board();
        std::lock_guard<std::mutex> guard(b.lock);
        auto it = b.open.find(fd);
        if (it == b.open.end()) return ::close(fd);
        // The node is moved out so that its destructor runs after the lock is released. Its table
        // entry goes first, so a reused descriptor number cannot find the old node.
        node = std::move(it->second);
        b.open.erase(it);
    }
    return 0;
}

ssize_t read(int fd, void* buf, size_t count) {
    if (auto node = host::nodeFor(fd)) return node->read(buf, count);
    return ::read(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count) {
    if (auto node = host::nodeFor(fd)) return node->write(buf, count);
    return ::write(fd, buf, count);
}

off_t lseek(int fd, off_t offset, int whence) {
    if (auto node = host::nodeFor(fd)) return node->lseek(offset, whence);
    return ::lseek(fd, offset, whence);
}

int ioctl(int fd, unsigned long request, void* arg) {
    if (auto node = host::nodeFor(fd)) {
        return node->ioctl(request, reinterpret_cast<std::uintptr_t>(arg));
    }
    return ::ioctl(fd, request, arg);
}

int ioctl(int fd, unsigned long request, long value) {
    if (auto node = host::nodeFor(fd)) {
        return node->ioctl(request, static_cast<std::uintptr_t>(value));
    }
    return ::ioctl(fd, request, value);
}

int stat(const char* path, struct stat* st) {
    if (host::deviceAt(path)) {
        return host::deviceStatus(st);
    }
    return ::stat(boardPath(path).c_str(), st);
}

int fstat(int fd, struct stat* st) {
    if (host::nodeFor(fd)) {
        return host::deviceStatus(st);
    }
    return ::fstat(fd, st);
}

char* getcwd(char* buf, size_t size) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
    std::string path = cwd;
    char root[PATH_MAX];
    // The system reports the working directory with links resolved, so the root must be resolved
    // too before the two are compared.
    if (::realpath(host::boardRoot().c_str(), root) != nullptr) {
        const std::string r = root;
        if (path == r) {
            // The slash check keeps siblings out: with the root "/tmp/b", "/tmp/b/home" becomes
            // "/home" but "/tmp/bc" is left whole.
            path = "/";
        } else if (path.compare(0, r.size(), r) == 0 && path[r.size()] == '/') {
            path.erase(0, r.size());
        }
    }
    // The extra one is for the terminating zero: "/home/user" needs 11 bytes.
    if (path.size() + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buf, path.c_str(), path.size() + 1);
    return buf;
}

// From here to chmod the path calls do not look at registered devices; they act on the file under
// the root.
int mkdir(const char* path, mode_t mode) {
    return ::mkdir(boardPath(path).c_str(), mode);
}

int rmdir(const char* path) {
    return ::rmdir(boardPath(path).c_str());
}

int unlink(const char* path) {
    return ::unlink(boardPath(path).c_str());
}

int rename(const char* from, const char* to) {
    return std::rename(boardPath(from).c_str(), boardPath(to).c_str());
}

DIR* opendir(const char* path) {
    return ::opendir(boardPath(path).c_str());
}

int chmod(const char* path, mode_t mode) {
    return ::chmod(boardPath(path).c_str(), mode);
}

// A simulated node is no terminal; a path under the board root may be one
// (a test's pseudo-terminal standing for the console).
int tcgetattr(int fd, struct termios* settings) {
    if (host::nodeFor(fd)) {
        errno = ENOTTY;
        return -1;
    }
    return ::tcgetattr(fd, settings);
}

int tcsetattr(int fd, int actions, const struct termios* settings) {
    if (host::nodeFor(fd)) {
        errno = ENOTTY;
        return -1;
    }
    return ::tcsetattr(fd, actions, settings);
}

}  // namespace platform
