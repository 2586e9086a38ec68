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

# kolu_mips_subbuild(<target> <binary dir> <toolchain file> <image>): the
# whole MIPS build (image, probes, ladder) of this tree with that toolchain.
function(kolu_mips_subbuild target dir toolchain image)
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=${_kolu_mips_build_type}
    # The sub-build tracks its own sources; let it check them every time.
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${image})
endfunction()
kolu_mips_subbuild(kolu_mips ${KOLU_MIPS_BINARY_DIR} mipsel-toolchain.cmake ${KOLU_MIPS_IMAGE})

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

# The big-endian twin, kolu-be.elf, with its probes and ladder: the same
# sources and flags but -EB (cmake/mips-toolchain.cmake), built with
# Debian's big-endian cross compiler.
find_program(KOLU_MIPS_BE_CXX mips-linux-gnu-g++)
if(NOT KOLU_MIPS_BE_CXX)
  message(FATAL_ERROR "mips-linux-gnu-g++ not found: the big-endian MIPS image needs the Debian packages "
                      "g++-mips-linux-gnu and libc6-dev-mips-cross")
endif()
set(KOLU_MIPS_BE_BINARY_DIR ${CMAKE_BINARY_DIR}/mips-be)
set(KOLU_MIPS_BE_IMAGE ${KOLU_MIPS_BE_BINARY_DIR}/platform/mips/kolu-be.elf)
set(KOLU_MIPS_BE_PROBE_DIR ${KOLU_MIPS_BE_BINARY_DIR}/platform/mips/probes)
kolu_mips_subbuild(kolu_mips_be ${KOLU_MIPS_BE_BINARY_DIR} mips-toolchain.cmake ${KOLU_MIPS_BE_IMAGE})

# The integer-only image, kolu-int.elf, for cores with neither an FPU nor
# exceptions: the same sources built for MIPS32 release 1 with software
# doubles (KOLU_MIPS_INTEGER_ONLY), beside a probe of its cos, exp and pow.
# kolu_mips_int_subbuild(<target> <binary dir> <toolchain file> <image>
# <libm probe>): that image and probe only.
function(kolu_mips_int_subbuild target dir toolchain image probe)
  get_filename_component(image_name ${image} NAME_WE)
  get_filename_component(probe_name ${probe} NAME_WE)
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=${_kolu_mips_build_type} -DKOLU_MIPS_INTEGER_ONLY=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build . --target ${image_name} ${probe_name}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    # The software doubles' library and the 64-bit division's object too:
    # tests/int links them into a Linux program (softdouble_sweep).
    BUILD_BYPRODUCTS ${image} ${probe} ${dir}/platform/mips/fpu/libkolu_softdouble.a
                     ${dir}/platform/mips/CMakeFiles/kolu_mips_crt.dir/int64_divide.cpp.obj)
endfunction()
set(KOLU_MIPS_INT_BINARY_DIR ${CMAKE_BINARY_DIR}/mips-int)
set(KOLU_MIPS_INT_IMAGE ${KOLU_MIPS_INT_BINARY_DIR}/platform/mips/kolu-int.elf)
set(KOLU_MIPS_INT_LIBM_PROBE ${KOLU_MIPS_INT_BINARY_DIR}/platform/mips/probe_libm_bits-int.elf)
kolu_mips_int_subbuild(kolu_mips_int ${KOLU_MIPS_INT_BINARY_DIR} mipsel-toolchain.cmake
                       ${KOLU_MIPS_INT_IMAGE} ${KOLU_MIPS_INT_LIBM_PROBE})

# Its big-endian twin, kolu-int-be.elf (cmake/mips-toolchain.cmake), with
# its own libm probe.
set(KOLU_MIPS_INT_BE_BINARY_DIR ${CMAKE_BINARY_DIR}/mips-int-be)
set(KOLU_MIPS_INT_BE_IMAGE ${KOLU_MIPS_INT_BE_BINARY_DIR}/platform/mips/kolu-int-be.elf)
set(KOLU_MIPS_INT_BE_LIBM_PROBE ${KOLU_MIPS_INT_BE_BINARY_DIR}/platform/mips/probe_libm_bits-int.elf)
kolu_mips_int_subbuild(kolu_mips_int_be ${KOLU_MIPS_INT_BE_BINARY_DIR} mips-toolchain.cmake
                       ${KOLU_MIPS_INT_BE_IMAGE} ${KOLU_MIPS_INT_BE_LIBM_PROBE})

# The instructions of kolu.elf, beside it (kolu.insns.md): docs/instructions.md
# is this file, and the test kit.instruction_list_is_current keeps it so.
# kolu-be.elf's list is written beside it too (kolu-be.insns.md).
find_program(KOLU_MIPS_OBJDUMP mipsel-linux-gnu-objdump REQUIRED)
find_program(KOLU_MIPS_BE_OBJDUMP mips-linux-gnu-objdump REQUIRED)
set(KOLU_MIPS_INSTRUCTIONS ${KOLU_MIPS_BINARY_DIR}/platform/mips/kolu.insns.md)
set(_kolu_lists "")
foreach(order "${KOLU_MIPS_OBJDUMP}|${KOLU_MIPS_IMAGE}" "${KOLU_MIPS_BE_OBJDUMP}|${KOLU_MIPS_BE_IMAGE}")
  string(REPLACE "|" ";" order "${order}")
  list(GET order 0 objdump)
  list(GET order 1 image)
  get_filename_component(dir ${image} DIRECTORY)
  get_filename_component(name ${image} NAME_WE)
  add_custom_command(OUTPUT ${dir}/${name}.insns.md
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${objdump} -DINSNS=$<TARGET_FILE:kolu-insns> -DIMAGE=${name}.elf
            -DOUTPUT=${dir}/${name}.insns.md -P ${PROJECT_SOURCE_DIR}/cmake/instruction_list.cmake
    WORKING_DIRECTORY ${dir}
    DEPENDS ${image} kolu-insns ${PROJECT_SOURCE_DIR}/cmake/instruction_list.cmake
    VERBATIM)
  list(APPEND _kolu_lists ${dir}/${name}.insns.md)
endforeach()
add_custom_target(kolu_instructions ALL DEPENDS ${_kolu_lists})
add_dependencies(kolu_instructions kolu_mips kolu_mips_be)

# The board images for MIPS I integer cores, kolu-mips1*.elf: one for each
# board profile (boards/*.json, and KOLU_BOARD, a profile of the user's own,
# if set) in each of its byte orders; kolu-board, built here, turns each
# profile into what the image build includes (platform/mips/boards.cmake).
file(GLOB KOLU_BOARD_PROFILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/boards/*.json)
set(KOLU_BOARD "" CACHE FILEPATH "A board profile of your own, built beside the shipped ones")
if(KOLU_BOARD)
  get_filename_component(_kolu_board ${KOLU_BOARD} ABSOLUTE)
  list(APPEND KOLU_BOARD_PROFILES ${_kolu_board})
endif()
# kolu_mips1_subbuild(<target> <binary dir> <toolchain file>)
function(kolu_mips1_subbuild target dir toolchain)
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=${_kolu_mips_build_type} -DKOLU_MIPS_INTEGER_ONLY=ON -DKOLU_MIPS_ISA=mips1
               -DKOLU_BOARD_TOOL=$<TARGET_FILE:kolu-board>
    CMAKE_CACHE_ARGS -DKOLU_BOARD_PROFILES:STRING=${KOLU_BOARD_PROFILES}
    BUILD_COMMAND ${CMAKE_COMMAND} --build . --target kolu_board_images
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    # The software doubles' library and the division's and MIPS I helpers'
    # objects: tests/int links them into a Linux program (softdouble_sweep).
    BUILD_BYPRODUCTS ${dir}/platform/mips/fpu/libkolu_softdouble.a
                     ${dir}/platform/mips/CMakeFiles/kolu_board_common.dir/int64_divide.cpp.obj
                     ${dir}/platform/mips/CMakeFiles/kolu_board_common.dir/mips1_support.cpp.obj
    DEPENDS kolu-board)
endfunction()
set(KOLU_MIPS1_BINARY_DIR ${CMAKE_BINARY_DIR}/mips1)
set(KOLU_MIPS1_BE_BINARY_DIR ${CMAKE_BINARY_DIR}/mips1-be)
kolu_mips1_subbuild(kolu_mips1 ${KOLU_MIPS1_BINARY_DIR} mipsel-toolchain.cmake)
kolu_mips1_subbuild(kolu_mips1_be ${KOLU_MIPS1_BE_BINARY_DIR} mips-toolchain.cmake)
