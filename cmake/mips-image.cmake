# The bare-metal MIPS build of this same source tree, as a sub-build of the
# host build: one `cmake --build` makes mipsmon, kolu.elf and the probe
# images, and the tests find them all.
#
# Sets KOLU_MIPS_BINARY_DIR, KOLU_MIPS_IMAGE (kolu.elf) and
# KOLU_MIPS_PROBE_DIR, and the target kolu_mips that builds them.
include(ExternalProject)

find_program(KOLU_MIPS_CXX mipsel-linux-gnu-g++)
if(NOT KOLU_MIPS_CXX)
  message(FATAL_ERROR "mipsel-linux-gnu-g++ not found: the MIPS image needs the Debian packages "
                      "g++-mipsel-linux-gnu and libc6-dev-mipsel-cross")
endif()

set(KOLU_MIPS_BINARY_DIR ${CMAKE_BINARY_DIR}/mips)
set(KOLU_MIPS_IMAGE ${KOLU_MIPS_BINARY_DIR}/platform/mips/kolu.elf)
set(KOLU_MIPS_PROBE_DIR ${KOLU_MIPS_BINARY_DIR}/platform/mips/probes)
if(CMAKE_BUILD_TYPE)
  set(_kolu_mips_build_type ${CMAKE_BUILD_TYPE})
else()
  set(_kolu_mips_build_type Release)
endif()

ExternalProject_Add(kolu_mips
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KOLU_MIPS_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mipsel-toolchain.cmake
             -DCMAKE_BUILD_TYPE=${_kolu_mips_build_type}
  # The sub-build tracks its own sources; let it check them every time.
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${KOLU_MIPS_IMAGE})

# The same image built for size (-Os): the build matrix requires the same
# console and frame from it.
set(KOLU_MIPS_OS_BINARY_DIR ${CMAKE_BINARY_DIR}/mips-os)
set(KOLU_MIPS_OS_IMAGE ${KOLU_MIPS_OS_BINARY_DIR}/platform/mips/kolu.elf)
ExternalProject_Add(kolu_mips_os
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KOLU_MIPS_OS_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mipsel-toolchain.cmake
             -DCMAKE_BUILD_TYPE=Release
             "-DCMAKE_C_FLAGS_RELEASE=-Os -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-Os -DNDEBUG"
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target kolu
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${KOLU_MIPS_OS_IMAGE})

# The integer-only image, kolu-int.elf, for cores with neither an FPU nor
# exceptions: the same sources built for MIPS32 release 1 with software
# doubles (cmake/mipsel-toolchain.cmake, KOLU_MIPS_INTEGER_ONLY), beside a
# probe of its cos, exp and pow.
set(KOLU_MIPS_INT_BINARY_DIR ${CMAKE_BINARY_DIR}/mips-int)
set(KOLU_MIPS_INT_IMAGE ${KOLU_MIPS_INT_BINARY_DIR}/platform/mips/kolu-int.elf)
set(KOLU_MIPS_INT_LIBM_PROBE ${KOLU_MIPS_INT_BINARY_DIR}/platform/mips/probe_libm_bits-int.elf)
ExternalProject_Add(kolu_mips_int
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KOLU_MIPS_INT_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mipsel-toolchain.cmake
             -DCMAKE_BUILD_TYPE=${_kolu_mips_build_type} -DKOLU_MIPS_INTEGER_ONLY=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target kolu-int probe_libm_bits-int
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${KOLU_MIPS_INT_IMAGE} ${KOLU_MIPS_INT_LIBM_PROBE})

# The instructions of kolu.elf, beside it (kolu.insns.md): docs/instructions.md
# is this file, and the test kit.instruction_list_is_current keeps it so.
find_program(KOLU_MIPS_OBJDUMP mipsel-linux-gnu-objdump REQUIRED)
set(KOLU_MIPS_INSTRUCTIONS ${KOLU_MIPS_BINARY_DIR}/platform/mips/kolu.insns.md)
add_custom_command(OUTPUT ${KOLU_MIPS_INSTRUCTIONS}
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${KOLU_MIPS_OBJDUMP} -DINSNS=$<TARGET_FILE:kolu-insns> -DIMAGE=kolu.elf
          -DOUTPUT=${KOLU_MIPS_INSTRUCTIONS} -P ${PROJECT_SOURCE_DIR}/cmake/instruction_list.cmake
  WORKING_DIRECTORY ${KOLU_MIPS_BINARY_DIR}/platform/mips
  DEPENDS ${KOLU_MIPS_IMAGE} kolu-insns ${PROJECT_SOURCE_DIR}/cmake/instruction_list.cmake
  VERBATIM)
add_custom_target(kolu_instructions ALL DEPENDS ${KOLU_MIPS_INSTRUCTIONS})
add_dependencies(kolu_instructions kolu_mips)
