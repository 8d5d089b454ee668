/*
 * Stands in for the kernel's side of a driver: one class runs a module's init and cleanup, the
 * other opens a device by its major number and passes calls to the registered operations. They
 * meet in the owner's use count, which an open file holds and which makes unload refuse. Files
 * must therefore be released before their module is unloaded.
 */
#include "sim/kernel/Module.h"

#include <iostream>

#include "sim/kernel/BigKernelLock.h"
#include "sim/kernel/Kernel.h"

namespace sim::kernel {

LoadedModule::LoadedModule(ModuleEntry entry) : entry_(entry) {}

LoadedModule::~LoadedModule() {
    if (!loaded_) return;
    // As loaded_ is true, only a use count can make this fail.
    if (unload() != 0) {
        std::cout << "LoadedModule: " << entry_.self->name << " still in use, unloaded anyway"
                  << std::endl;
        entry_.cleanup();
    }
}

int LoadedModule::load() {
    if (loaded_) return -EEXIST;
    int result = entry_.init();
    // After a failed init the module counts as not loaded: cleanup is not owed, and load may be
    // tried again.
    loaded_ = result == 0;
    return result;
}

int LoadedModule::unload() {
    if (!loaded_) return -ENOENT;
    if (ks_mod_in_use(entry_.self)) return -EBUSY;
    entry_.cleanup();
    loaded_ = false;
    return 0;
}

int LoadedModule::useCount() const {
    return entry_.self->uc;
}

CharDeviceFile::CharDeviceFile(unsigned major, unsigned minor, unsigned flags)
    : fops_(chrdev(major)) {
    // Major 10 and minor 3 give 0x0A03.
    inode_.i_rdev = major << 8 | minor;
    file_.f_flags = flags;
    // openResult_ keeps its initial -ENODEV.
    if (fops_ == nullptr) return;
    BigKernelLock guard;
    // The owner's count is held for as long as the file is open, taken before
    // the driver's open sees it.
    if (fops_->owner != nullptr) ks_mod_inc_use_count(fops_->owner);
    openResult_ = fops_->open != nullptr ? fops_->open(&inode_, &file_) : 0;
    if (openResult_ != 0 && fops_->owner != nullptr) ks_mod_dec_use_count(fops_->owner);
}

CharDeviceFile::~CharDeviceFile() {
    release();
}

int CharDeviceFile::release() {
    if (!isOpen()) return -EBADF;
    // Marked closed first, so a later call, such as the destructor's, cannot release twice.
    openResult_ = -EBADF;
    BigKernelLock guard;
    int result = fops_->release != nullptr ? fops_->release(&inode_, &file_) : 0;
    if (fops_->owner != nullptr) ks_mod_dec_use_count(fops_->owner);
    return result;
}

ssize_t CharDeviceFile::read(void* buf, std::size_t count) {
    // The mask drops other flags, so O_WRONLY | O_NONBLOCK is refused too.
    if (!isOpen() || (file_.f_flags & O_ACCMODE) == O_WRONLY) return -EBADF;
    if (fops_->read == nullptr) return -EINVAL;
    // The position goes by address, so what the driver stores there shows in position().
    return fops_->read(&file_, static_cast<char*>(buf), count, &file_.f_pos);
}

ssize_t CharDeviceFile::write(const void* buf, std::size_t count) {
    if (!isOpen() || (file_.f_flags & O_ACCMODE) == O_RDONLY) return -EBADF;
    if (fops_->write == nullptr) return -EINVAL;
    return fops_->write(&file_, static_cast<const char*>(buf), count, &file_.f_pos);
}

loff_t CharDeviceFile::llseek(loff_t offset, int whence) {
    if (!isOpen()) return -EBADF;
    if (fops_->llseek == nullptr) return -ESPIPE;
    return fops_->llseek(&file_, offset, whence);
}

int CharDeviceFile::ioctl(unsigned int cmd, unsigned long arg) {
    if (!isOpen()) return -EBADF;
    if (fops_->ioctl == nullptr) return -ENOTTY;
    return fops_->ioctl(&inode_, &file_, cmd, arg);
}

}  // namespace sim::kernel
