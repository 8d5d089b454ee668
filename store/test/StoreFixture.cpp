#include "store/test/StoreFixture.h"

#include <cerrno>
#include <string>

#include "store/DatabaseLayout.h"

namespace storetest {

class CountingSession : public FlashSession {
public:
    CountingSession(TestFlash& owner, std::unique_ptr<FlashSession> inner)
        : owner_(owner), inner_(std::move(inner)) {}

    Step read(std::uint32_t address, std::uint8_t* out, std::size_t n) override {
        ++owner_.reads;
        if (owner_.readFails(address, n)) {
            errno = EIO;
            return Step::Transfer;
        }
        return inner_->read(address, out, n);
    }
    Step write(std::uint32_t address, const std::uint8_t* bytes, std::size_t n) override {
        ++owner_.writes;
        if (owner_.writeFails()) {
            if (owner_.halfWritten_ && n > 1) inner_->write(address, bytes, n / 2);
            errno = EIO;
            return Step::Transfer;
        }
        Step step = inner_->write(address, bytes, n);
        if (step == Step::Done) owner_.bytesWritten += n;
        return step;
    }

private:
    TestFlash& owner_;
    std::unique_ptr<FlashSession> inner_;
};

std::unique_ptr<FlashSession> TestFlash::open() {
    ++opens;
    if (failOpens_ > 0) {
        --failOpens_;
        errno = EBUSY;
        return nullptr;
    }
    auto inner = node_.open();
    if (!inner) return nullptr;
    return std::make_unique<CountingSession>(*this, std::move(inner));
}

bool TestFlash::writeFails() {
    if (passWrites_ > 0) {
        --passWrites_;
        return false;
    }
    if (failWrites_ == 0) return false;
    --failWrites_;
    return true;
}

bool TestFlash::readFails(std::uint32_t address, std::size_t n) {
    if (failReads_ == 0 || failReadAddress_ < address || failReadAddress_ - address >= n) {
        return false;
    }
    --failReads_;
    return true;
}

void StoreTest::writeRaw(std::uint32_t address, const Bytes& bytes) {
    auto session = FlashNode().open();
    ASSERT_TRUE(session);
    ASSERT_EQ(FlashSession::Step::Done, session->write(address, bytes.data(), bytes.size()));
}

Bytes StoreTest::readRaw(std::uint32_t address, std::size_t n) {
    Bytes bytes(n);
    auto session = FlashNode().open();
    EXPECT_TRUE(session);
    if (session) {
        EXPECT_EQ(FlashSession::Step::Done, session->read(address, bytes.data(), n));
    }
    return bytes;
}

void StoreTest::writeUsers(std::uint32_t firstSlot, const std::vector<UserRecord>& records) {
    Bytes bytes;
    for (const UserRecord& r : records) {
        auto b = r.toBytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    writeRaw(userSlot(firstSlot), bytes);
}

void StoreTest::writePermissions(std::uint32_t firstSlot,
                                 const std::vector<PermissionsRecord>& records) {
    Bytes bytes;
    for (const PermissionsRecord& r : records) {
        auto b = r.toBytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    writeRaw(permissionsSlot(firstSlot), bytes);
}

}  // namespace storetest
