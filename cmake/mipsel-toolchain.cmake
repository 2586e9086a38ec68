# Cross build for the bare-metal MIPS32r2 little-endian machine with FPU,
# using Debian's mipsel-linux-gnu compiler.  cmake/mips-toolchain.cmake sets
# KOLU_MIPS_ENDIAN first for the big-endian twin.  No C library is linked: the image
# brings its own start-up and takes only libm (static) and libgcc from the
# cross environment.
set(CMAKE_SYSTEM_NAME Generic)
# The byte order of the image: EL (little-endian) or EB (big-endian).
if(NOT DEFINED KOLU_MIPS_ENDIAN)
  set(KOLU_MIPS_ENDIAN EL)
endif()
if(KOLU_MIPS_ENDIAN STREQUAL "EB")
  set(CMAKE_SYSTEM_PROCESSOR mips)
  set(KOLU_CROSS_PREFIX mips-linux-gnu- CACHE STRING "Prefix of the MIPS cross tools")
else()
  set(CMAKE_SYSTEM_PROCESSOR mipsel)
  set(KOLU_CROSS_PREFIX mipsel-linux-gnu- CACHE STRING "Prefix of the MIPS cross tools")
endif()
set(CMAKE_C_COMPILER ${KOLU_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${KOLU_CROSS_PREFIX}g++)
set(CMAKE_ASM_COMPILER ${KOLU_CROSS_PREFIX}gcc)
find_program(CMAKE_OBJCOPY ${KOLU_CROSS_PREFIX}objcopy REQUIRED)
find_program(CMAKE_SIZE ${KOLU_CROSS_PREFIX}size)

# Compiler checks must not try to link a hosted program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -mabicalls -mno-shared: libm.a is abicalls code; mixing it with plain
# non-abicalls objects is refused by the linker, so everything is abicalls
# but position-dependent (no PIC overhead in our own code).
set(_kolu_mips_isa_flags "-march=mips32r2 -mhard-float")
# The integer-only image (kolu-int.elf): MIPS32 release 1 and no FPU
# instruction, every double operation a call into the software double
# library; no divide-by-zero trap after integer divisions (a core without
# exceptions could not take it).  -mips32 beside -march: see
# KOLU_BOARD_MONITOR_OPTIONS in platform/mips/CMakeLists.txt.
option(KOLU_MIPS_INTEGER_ONLY "Build for cores without FPU and exceptions (kolu-int.elf)" OFF)
set(_kolu_mips_abi_flags "-mabicalls -mno-shared")
# KOLU_MIPS_ISA mips1 (with KOLU_MIPS_INTEGER_ONLY): the board images
# (kolu-mips1*.elf) for MIPS I integer cores, which have no mul, madd, clz
# or movn and no interlocks: the compiler schedules for load delay slots
# and the assembler fills what it cannot with nops.
set(KOLU_MIPS_ISA "mips32" CACHE STRING "The integer-only images' instruction set: mips32 (kolu-int) or mips1 (kolu-mips1)")
if(KOLU_MIPS_ISA STREQUAL "mips1" AND NOT KOLU_MIPS_INTEGER_ONLY)
  message(FATAL_ERROR "KOLU_MIPS_ISA=mips1 builds the integer-only board images: set KOLU_MIPS_INTEGER_ONLY too")
endif()
if(KOLU_MIPS_INTEGER_ONLY)
  set(_kolu_mips_isa_flags "-march=${KOLU_MIPS_ISA} -${KOLU_MIPS_ISA} -msoft-float -mno-check-zero-division -Wa,--no-warn")
  # It links no abicalls library: plain position-dependent code (direct
  # calls, no $gp set-up in every function, small data reached through $gp),
  # some 9 M fewer instructions in the whole run (docs/performance.md).
  # -fno-pic: Debian's compiler makes PIC by default, which needs abicalls.
  # -G 64: data objects up to 64 bytes (vectors, small structs) are small
  # data, one instruction to reach (1.3 M fewer); the linker refuses the
  # image if they outgrow the 64 KiB that $gp reaches.
  # -fno-caller-saves: a value live across a call stays in a saved
  # register instead of being stored and reloaded around each call; with a
  # call for every double operation that saves 1.0 M.
  # -fira-loop-pressure: registers allocated by each loop's own pressure
  # (0.4 M fewer).
  # -funroll-loops, at most twice (max-unroll-times): the shadow estimator's
  # loops run fewer compares and moves (1.3 M fewer for 4 KiB of code; four
  # times saved only 0.04 M more).
  set(_kolu_mips_abi_flags
      "-mno-abicalls -fno-pic -G 64 -fno-caller-saves -fira-loop-pressure -funroll-loops --param max-unroll-times=2")
endif()
# -mno-madd4: no floating-point multiply-add (madd.d, msub.d, nmadd.d,
# nmsub.d and their .s forms).  Release 2 defines them as rounding twice,
# but some cores fuse them (one rounding), and then a colour differs by a
# bit; Debian's big-endian compiler uses them by default, its little-endian
# one does not.  Without them both byte orders need the same instructions.
set(_kolu_mips_flags
  "${_kolu_mips_isa_flags} -mno-madd4 -${KOLU_MIPS_ENDIAN} ${_kolu_mips_abi_flags} -ffreestanding -ffp-contract=off -fno-stack-protector -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${_kolu_mips_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_kolu_mips_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "${_kolu_mips_flags}")
# The compiler's defaults would append -O3 to the _INIT values: set the
# release flags themselves.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
# -static picks libm.a; -nostdlib keeps crt files and libc out.  Images add
# their linker script themselves.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -nostdlib -nostartfiles -Wl,--gc-sections")
# The platform's libraries close every link line, after the project's own.
# The integer-only image takes no libm (its cos, exp and pow are built from
# the C library's sources, platform/mips/libm) and only libgcc's integer
# routines (its double arithmetic comes first on the link line).
if(KOLU_MIPS_INTEGER_ONLY)
  set(CMAKE_C_STANDARD_LIBRARIES "-lgcc" CACHE STRING "")
  set(CMAKE_CXX_STANDARD_LIBRARIES "-lgcc" CACHE STRING "")
else()
  set(CMAKE_C_STANDARD_LIBRARIES "-lm -lgcc" CACHE STRING "")
  set(CMAKE_CXX_STANDARD_LIBRARIES "-lm -lgcc" CACHE STRING "")
endif()
