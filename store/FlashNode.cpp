/*
 * Implements flash sessions on the device node. Each open yields a session that owns its own
 * descriptor, and each transfer seeks to its absolute address first, so calls do not depend on an
 * earlier file position.
 */
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "store/DatabaseLayout.h"
#include "store/FlashDatabase.h"

namespace {

class NodeSession : public FlashSession {
public:
    explicit NodeSession(platform::UniqueFd fd) : fd_(std::move(fd)) {}

    Step read(std::uint32_t address, std::uint8_t* out, std::size_t n) override {
        if (platform::lseek(fd_.get(), address, SEEK_SET) < 0) return Step::Seek;
        return whole(platform::read(fd_.get(), out, n), n);
    }
    Step write(std::uint32_t address, const std::uint8_t* bytes, std::size_t n) override {
        if (platform::lseek(fd_.get(), address, SEEK_SET) < 0) return Step::Seek;
        return whole(platform::write(fd_.get(), bytes, n), n);
    }

private:
    // A short transfer is no system error and leaves errno without a reason, so EIO is set for
    // callers that print it: 40 bytes moved of 90 asked gives Transfer with EIO.
    static Step whole(ssize_t moved, std::size_t n) {
        if (moved < 0) return Step::Transfer;
        if (static_cast<std::size_t>(moved) != n) {
            errno = EIO;
            return Step::Transfer;
        }
        return Step::Done;
    }

    platform::UniqueFd fd_;
};

}  // namespace

std::unique_ptr<FlashSession> FlashNode::open() {
    platform::UniqueFd fd(platform::open(flashdb::NODE, O_RDWR));
    if (!fd.valid()) return nullptr;
    return std::make_unique<NodeSession>(std::move(fd));
}
