/*
 * Serves opens of the EEPROM node with the driver running over one chip model that lasts as long
 * as the process. An open loads the driver if needed, locks the image file, brings the chip in
 * line with it and only then opens the driver's file. The node returned passes calls to that file
 * and saves the chip after each write and ioctl. It owns the image descriptor and with it the
 * lock, so a second open fails until the node is gone.
 */
#include "sim/kernel/EepromNode.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "platform/host/SimulatedBoard.h"
#include "sim/kernel/M24c16.h"
#include "sim/kernel/Module.h"

KS_DECLARE_MODULE(eepromdrv)

namespace sim::kernel {
namespace {

constexpr unsigned EEPROM_MAJOR = 123;

// The process's EEPROM chip on the bus and the driver loaded over it.
class BoardEeprom {
public:
    static BoardEeprom& instance() {
        static BoardEeprom b;
        return b;
    }
    std::shared_ptr<M24c16> chip() const { return chip_; }
    // A load that failed is tried again at the next open; the lock keeps two opens from loading
    // the driver twice.
    bool ready() {
        std::lock_guard<std::mutex> guard(lock_);
        return module_.loaded() || module_.load() == 0;
    }

private:
    BoardEeprom() : chip_(std::make_shared<M24c16>()), module_(KS_MODULE_ENTRY(eepromdrv)) {
        attachChip(M24c16::FIRST_ADDRESS, M24c16::ADDRESSES, chip_);
    }

    std::mutex lock_;
    std::shared_ptr<M24c16> chip_;
    LoadedModule module_;
};

// The POSIX form of a driver result.
template <typename T>
T posixResult(T result) {
    // A driver result of -5 becomes -1 with errno 5; zero and positive results pass unchanged.
    if (result >= 0) return result;
    errno = static_cast<int>(-result);
    return -1;
}

class EepromOpenNode : public platform::host::ModelNode {
public:
    EepromOpenNode(platform::UniqueFd image, std::shared_ptr<M24c16> chip, int flags)
        : image_(std::move(image)),
          chip_(std::move(chip)),
          file_(EEPROM_MAJOR, 0, static_cast<unsigned>(flags)) {}

    ~EepromOpenNode() override {
        // A node whose driver open failed has nothing to release or save. Otherwise the release
        // comes first, so that what it changes is saved too, and image_ is closed after this body,
        // so the save still runs under the file lock.
        if (file_.isOpen()) {
            file_.release();
            chip_->save(image_.get());
        }
    }

    int openResult() const { return file_.openResult(); }

    ssize_t read(void* buf, size_t count) override { return posixResult(file_.read(buf, count)); }

    ssize_t write(const void* buf, size_t count) override {
        return saved(posixResult(file_.write(buf, count)));
    }

    off_t lseek(off_t offset, int whence) override {
        return static_cast<off_t>(posixResult(file_.llseek(offset, whence)));
    }

    int ioctl(unsigned long request, std::uintptr_t arg) override {
        return saved(posixResult(file_.ioctl(static_cast<unsigned int>(request),
                                             static_cast<unsigned long>(arg))));
    }

private:
    // Every change reaches the image at once, so a process that ends without
    // closing the node loses nothing.
    template <typename T>
    T saved(T result) {
        // Saves even when the call failed, as it may have changed part of the chip. A failed save
        // turns a successful call into -1, though the chip keeps the change.
        if (!chip_->save(image_.get())) return -1;
        return result;
    }

    platform::UniqueFd image_;
    std::shared_ptr<M24c16> chip_;
    CharDeviceFile file_;
};

class EepromDevice : public platform::host::SimulatedDevice {
public:
    std::shared_ptr<platform::host::OpenNode> open(int flags) override {
        BoardEeprom& board = BoardEeprom::instance();
        if (!board.ready()) {
            errno = ENODEV;
            return nullptr;
        }
        std::string path = platform::boardPath(EEPROM_IMAGE);
        ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
        platform::UniqueFd image(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (!image.valid()) return nullptr;
        // The lock belongs to this open of the file, so it also shuts out another open in the same
        // process. It does not wait: a held image gives EBUSY.
        if (::flock(image.get(), LOCK_EX | LOCK_NB) != 0) {
            errno = errno == EWOULDBLOCK ? EBUSY : errno;
            return nullptr;
        }
        // Loaded after the lock is won, so no other holder of the lock is changing the image, and
        // before the driver's open, so the driver meets the current contents.
        if (!board.chip()->load(image.get())) return nullptr;
        auto node = std::make_shared<EepromOpenNode>(std::move(image), board.chip(), flags);
        if (node->openResult() != 0) {
            errno = -node->openResult();
            return nullptr;
        }
        return node;
    }
};

}  // namespace

void registerEepromNode() {
    platform::host::registerDevice(EEPROM_NODE, std::make_shared<EepromDevice>());
}

}  // namespace sim::kernel
