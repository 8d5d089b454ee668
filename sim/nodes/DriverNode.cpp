/*
 * Connects the host's simulated device interface to a character driver running over a chip model.
 * Opening the device readies the driver, locks and loads the chip's image file, and only then
 * opens the driver's file. The resulting node forwards each call to the driver and turns its
 * result into the POSIX form. The node owns the image descriptor, and with it the lock, until it
 * is destroyed.
 */
#include "sim/nodes/DriverNode.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/kernel/Module.h"

namespace sim::kernel {
namespace {

// The POSIX form of a driver result.
template <typename T>
T posixResult(T result) {
    // A driver reports failure as a negated error number: -5 becomes errno 5 and a return of -1.
    if (result >= 0) return result;
    errno = static_cast<int>(-result);
    return -1;
}

class DriverOpenNode : public platform::host::ModelNode {
public:
    DriverOpenNode(platform::UniqueFd image, ChipImage& chip, const DriverNodeSettings& settings,
                   int flags)
        : image_(std::move(image)),
          chip_(chip),
          saveEachChange_(settings.saveEachChange),
          file_(settings.major, 0, static_cast<unsigned>(flags)) {}

    ~DriverOpenNode() override {
        // A node whose driver open failed is destroyed too, and must neither release the file nor
        // save. The image descriptor closes after this body, so the save still runs under the
        // lock.
        if (file_.isOpen()) {
            file_.release();
            chip_.save(image_.get());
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
        return saved(posixResult(
            file_.ioctl(static_cast<unsigned int>(request), static_cast<unsigned long>(arg))));
    }

private:
    template <typename T>
    T saved(T result) {
        // Saves even when the driver call failed. A failed save turns a successful result into -1.
        if (saveEachChange_ && !chip_.save(image_.get())) return -1;
        return result;
    }

    platform::UniqueFd image_;
    ChipImage& chip_;
    bool saveEachChange_;
    CharDeviceFile file_;
};

class DriverDevice : public platform::host::SimulatedDevice {
public:
    DriverDevice(BoardDriver& driver, DriverNodeSettings settings)
        : driver_(driver), settings_(std::move(settings)) {}

    std::shared_ptr<platform::host::OpenNode> open(int flags) override {
        if (!driver_.ready()) {
            errno = ENODEV;
            return nullptr;
        }
        // The mkdir below fails when the directory exists, which does no harm. If the directory is
        // really missing, the open fails.
        std::string path = platform::boardPath(settings_.imagePath);
        ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
        platform::UniqueFd image(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (!image.valid()) return nullptr;
        // The lock belongs to this open of the file, so a second open is refused at once, even
        // within the same process.
        if (::flock(image.get(), LOCK_EX | LOCK_NB) != 0) {
            errno = errno == EWOULDBLOCK ? EBUSY : errno;
            return nullptr;
        }
        if (!driver_.chip().load(image.get())) return nullptr;
        auto node =
            std::make_shared<DriverOpenNode>(std::move(image), driver_.chip(), settings_, flags);
        if (node->openResult() != 0) {
            // Read before the return destroys the node.
            errno = -node->openResult();
            return nullptr;
        }
        return node;
    }

private:
    BoardDriver& driver_;
    DriverNodeSettings settings_;
};

}  // namespace

std::shared_ptr<platform::host::SimulatedDevice> makeDriverNode(BoardDriver& driver,
                                                                DriverNodeSettings settings) {
    return std::make_shared<DriverDevice>(driver, std::move(settings));
}

}  // namespace sim::kernel
