#pragma once

// Request numbers of the board's drivers, as their ioctl interfaces define
// them (Linux/PowerPC encoding). One flat list, one name per request.
namespace platform {

// Data-link nodes /dev/dlinN and /dev/dloutN.
constexpr unsigned long DL_IOCTL_SET_READ_TIMEOUT = 0x80046C03;
constexpr unsigned long DL_IOCTL_SET_WRITE_TIMEOUT = 0x80046C04;
constexpr unsigned long DL_IOCTL_GET_OVERFLOW_COUNT = 0x20006C07;

// FPGA node /dev/fpga.
constexpr unsigned long FPGA_IOCTL_DEBUG_TRIGGER = 0x80047005;

// Device-information node /dev/di.
constexpr unsigned long DI_IOCTL_GET_INFO = 0x80046d01;
constexpr unsigned long DI_IOCTL_GET_PORT_STATE = 0x80046d02;

// Matrix node /dev/ms; each takes a SwitchSettings record.
constexpr unsigned long MS_IOCTL_GET_STATUS = 0x80046d01;
constexpr unsigned long MS_IOCTL_ADD_SWITCH = 0x80046d02;
constexpr unsigned long MS_IOCTL_REMOVE_SWITCH = 0x80046d03;
constexpr unsigned long MS_IOCTL_SET_POD = 0x80046d04;

// LED node /dev/led.
constexpr unsigned long LED_IOCTL_SET = 0x80046c01;

// Unit-control node /dev/kel.
constexpr unsigned long KEL_IOCTL_REBOOT = 0x20007201;
constexpr unsigned long KEL_IOCTL_COMMS_OFF = 0x80047202;
constexpr unsigned long KEL_IOCTL_CIP_COMMS_ON = 0x80047203;
constexpr unsigned long KEL_IOCTL_DOV_COMMS_ON = 0x80047204;

}  // namespace platform
