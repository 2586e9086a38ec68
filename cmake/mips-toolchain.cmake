# Cross build for the bare-metal MIPS32r2 big-endian machine with FPU, using
# Debian's mips-linux-gnu compiler: the same flags as the little-endian
# image but -EB.
set(KOLU_MIPS_ENDIAN EB)
include(${CMAKE_CURRENT_LIST_DIR}/mipsel-toolchain.cmake)
