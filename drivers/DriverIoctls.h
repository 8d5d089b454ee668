/*
 * The ioctl numbers of the board's drivers, as the board's kernel encodes them
 * (Linux/PowerPC: direction in bits 29 to 31, size in bits 16 to 28, type in
 * bits 8 to 15, number in bits 0 to 7). Written as literals so no host's
 * encoding macros can change them. Shared by the modules and their users.
 */
#ifndef KEL_DRIVER_IOCTLS_H
#define KEL_DRIVER_IOCTLS_H

/* The EEPROM, /dev/i2c1a. */
#define EEPROM_IOCTL_ERASE 0x20006901u    /* no argument */
#define EEPROM_IOCTL_GET_SIZE 0x80046902u /* int out */

/* The flash, /dev/fl. */
#define FL_IOCTL_ERASE 0x20006301u    /* no argument */
#define FL_IOCTL_GET_INFO 0x80046302u /* two 32-bit words out: physical base, size */

/* The temperature sensor, major 122. */
#define TEMP_IOCTL_GET_TEMPERATURE 0x80046903u /* int out: degrees Celsius */

#endif
