# 32-bit big-endian PowerPC (MPC8xx core), Debian's cross toolchain.
# The distribution's PowerPC libraries use the hard-float ABI, so code is
# compiled for that ABI too; the board's kernel emulates the floating-point
# instructions the 860 core lacks.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc-12)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++-12)
set(CMAKE_C_FLAGS_INIT "-mcpu=860 -mhard-float")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=860 -mhard-float")

set(CMAKE_FIND_ROOT_PATH /usr/powerpc-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of the PowerPC build run under user-mode emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -L /usr/powerpc-linux-gnu)
