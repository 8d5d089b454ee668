/*
 * Opens the FPGA node afresh for each report, hands it the code through one ioctl and closes it
 * again, also when the ioctl fails. The record points at the parameter itself, which lives until
 * the return.
 */
#include "comms/DebugTrigger.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"

void writeDebugTrigger(std::uint16_t code) {
    const int fd = platform::open("/dev/fpga", O_WRONLY);
    if (fd < 0) return;
    platform::FpgaDebugTrigger trigger{401, 2, &code};
    if (platform::ioctl(fd, platform::FPGA_IOCTL_DEBUG_TRIGGER, &trigger) == -1) {
        std::printf("writing debug trigger to fpga device failed: %s\n", std::strerror(errno));
        std::fflush(stdout);
    }
    platform::close(fd);
}
