#pragma once

#include <fcntl.h>

#include <cstdint>

#include "kernel_services.h"

// Declares the renamed entry points and module record of a module compiled
// with KS_MODULE=name, for the code that loads it.
#define KS_DECLARE_MODULE(name)              \
    extern "C" {                             \
    int name##_init_module(void);            \
    void name##_cleanup_module(void);        \
    extern struct module name##_this_module; \
    }
#define KS_MODULE_ENTRY(name) \
    (sim::kernel::ModuleEntry{name##_init_module, name##_cleanup_module, &name##_this_module})

namespace sim::kernel {

struct ModuleEntry {
    int (*init)();
    void (*cleanup)();
    struct module* self;
};

// A module loaded the way insmod and rmmod would: init on load; unload is
// refused while the module is in use. Unloads itself at the end.
class LoadedModule {
public:
    explicit LoadedModule(ModuleEntry entry);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    // The result of init_module: 0 when loaded.
    int load();
    // -EBUSY while in use, 0 after cleanup_module ran.
    int unload();
    bool loaded() const { return loaded_; }
    int useCount() const;

private:
    ModuleEntry entry_;
    bool loaded_ = false;
};

// One open file of a character device, opened as the kernel does: a file
// record with its position handed to the registered operations. When the
// operations name an owner, its use count is raised before the driver's open
// and dropped when that open fails or after the release. Released at the end
// when the open succeeded.
class CharDeviceFile {
public:
    explicit CharDeviceFile(unsigned major, unsigned minor = 0, unsigned flags = O_RDWR);
    CharDeviceFile(const CharDeviceFile&) = delete;
    CharDeviceFile& operator=(const CharDeviceFile&) = delete;
    ~CharDeviceFile();

    // 0 when open, else the negative error of the open (ENODEV: no driver).
    int openResult() const { return openResult_; }
    bool isOpen() const { return openResult_ == 0; }
    // Each returns what the driver's operation returned; as in the kernel, a
    // read of a file opened write-only (and the reverse) is EBADF.
    ssize_t read(void* buf, std::size_t count);
    ssize_t write(const void* buf, std::size_t count);
    loff_t llseek(loff_t offset, int whence);
    int ioctl(unsigned int cmd, unsigned long arg);
    // Releases now; the driver's result, or -EBADF when not open.
    int release();

    loff_t position() const { return file_.f_pos; }

private:
    const file_operations* fops_ = nullptr;
    inode inode_{};
    file file_{};
    int openResult_ = -ENODEV;
};

}  // namespace sim::kernel
