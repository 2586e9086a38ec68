# The board images for MIPS I integer cores (KOLU_MIPS_ISA mips1): one
# kolu-mips1 image for each board profile in KOLU_BOARD_PROFILES whose byte
# orders include this build's, from the same sources as kolu-int.elf with
# MIPS I code, the software doubles' C++ throughout, and the board's own
# start-up, port and memory map (start_board.S, port_board.cpp, board.ld
# with what kolu-board writes from the profile).  A profile that kolu-board
# refuses stops the configuration with its one line: nothing is built.
#
# Image names (kolu-board images PROFILE): kolu-mips1 for the malta
# profile, kolu-mips1-<board> for the others, and -be after either for the
# big-endian build of a board that has both orders.
if(NOT KOLU_BOARD_TOOL OR NOT EXISTS "${KOLU_BOARD_TOOL}")
  message(FATAL_ERROR "the board images need kolu-board (KOLU_BOARD_TOOL), which the host build makes")
endif()

add_subdirectory(libm)
target_link_libraries(kolu_runtime PUBLIC kolu_libm kolu_softdouble)
# What every board image has besides its start-up and port: the C runtime,
# 64-bit division and the leading-zero count MIPS I lacks.
add_library(kolu_board_common OBJECT crt.cpp int64_divide.cpp mips1_support.cpp)
target_compile_definitions(kolu_board_common PRIVATE KOLU_INTEGER_ONLY)
target_include_directories(kolu_board_common PUBLIC ${PROJECT_SOURCE_DIR})

kolu_build_info(mips1 ${CMAKE_CURRENT_BINARY_DIR}/build_info_mips1.cpp)

# Everything this build makes; the host build asks for this target.
add_custom_target(kolu_board_images)

# The bring-up ladder's rungs that need neither an FPU nor exceptions, for
# each board (docs/porting.md, section 11): console and end through the
# board's port, so a core without exceptions is brought up step by step.
# Named and numbered as the main ladder's steps (4-slot is the board's own,
# slot_board.cpp); 5-count only where the board has Count.
set(_kolu_probes ${CMAKE_CURRENT_SOURCE_DIR}/probes)
include(${PROJECT_SOURCE_DIR}/cmake/reference.cmake)
configure_file(${_kolu_probes}/rays_reference.h.in ${CMAKE_CURRENT_BINARY_DIR}/rays_reference.h @ONLY)
# The integer rung's MIPS I group, its expected results computed on the
# build machine from the instructions' definitions (integer_model.cpp).
find_program(KOLU_HOST_CXX NAMES c++ g++ REQUIRED)
if(KOLU_MIPS_ENDIAN STREQUAL "EB")
  set(_integer_big_endian 1)
else()
  set(_integer_big_endian 0)
endif()
set(_integer_model ${CMAKE_CURRENT_BINARY_DIR}/integer_model)
set(_integer_want ${CMAKE_CURRENT_BINARY_DIR}/integer_want.h)
add_custom_command(OUTPUT ${_integer_model}
  COMMAND ${KOLU_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Werror -DINTEGER_BIG_ENDIAN=${_integer_big_endian}
          -o ${_integer_model} ${_kolu_probes}/integer_model.cpp
  DEPENDS ${_kolu_probes}/integer_model.cpp ${_kolu_probes}/integer_cases.inc VERBATIM)
add_custom_command(OUTPUT ${_integer_want} COMMAND ${_integer_model} ${_integer_want} DEPENDS ${_integer_model} VERBATIM)
set(_kolu_rungs
  "1-console|${_kolu_probes}/console.cpp,${_kolu_probes}/exit.cpp||"
  "2-exit|${_kolu_probes}/status.cpp,${_kolu_probes}/exit.cpp||STATUS=1"
  "4-slot|${_kolu_probes}/slot_board.cpp,${_kolu_probes}/exit.cpp||"
  "5-count|${_kolu_probes}/count.cpp,${_kolu_probes}/exit.cpp||"
  "6-integer|${_kolu_probes}/integer.cpp,${_integer_want},${_kolu_probes}/exit.cpp||"
  "9-rays|${_kolu_probes}/rays.cpp,${_kolu_probes}/exit.cpp|kolu_render|"
  "10-oom|${_kolu_probes}/oom.cpp|kolu_render|")

# kolu_board_rungs(<image> <board dir> <hex word address>): the rungs for
# one board and byte order, in ladder-<image>/ beside the image.
function(kolu_board_rungs image dir word_address)
  set(ladder ${CMAKE_CURRENT_BINARY_DIR}/ladder-${image})
  foreach(rung IN LISTS _kolu_rungs)
    string(REPLACE "|" ";" rung "${rung}")
    list(GET rung 0 step)
    list(GET rung 1 sources)
    list(GET rung 2 libraries)
    list(GET rung 3 definitions)
    string(REPLACE "," ";" sources "${sources}")
    if(step STREQUAL "5-count" AND NOT KOLU_BOARD_COUNT)
      continue()
    endif()
    set(target ${image}_rung_${step})
    kolu_mips_image(${target} SOURCES ${sources} $<TARGET_OBJECTS:kolu_board_common>
                    LIBRARIES ${libraries} DEFINITIONS ${definitions} CRT ${image}_port
                    LDSCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/board.ld LINK_DIRS ${dir} WORD_ADDRESS ${word_address})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${dir})
    set(copies "")
    foreach(ext elf bin hex)
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:${target}>/${target}.${ext}
                                 ${ladder}/${step}.${ext})
    endforeach()
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${CMAKE_COMMAND} -E make_directory ${ladder} ${copies}
                       VERBATIM)
    add_dependencies(kolu_board_images ${target})
  endforeach()
endfunction()

foreach(profile IN LISTS KOLU_BOARD_PROFILES)
  get_filename_component(stem ${profile} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/boards/${stem})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${KOLU_BOARD_TOOL} generate ${profile} ${dir}
                  RESULT_VARIABLE rc ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${why}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${profile} ${KOLU_BOARD_TOOL})
  unset(KOLU_BOARD_IMAGE_EL)
  unset(KOLU_BOARD_IMAGE_EB)
  include(${dir}/board.cmake)
  if(NOT KOLU_MIPS_ENDIAN IN_LIST KOLU_BOARD_ORDERS)
    continue()
  endif()
  set(image ${KOLU_BOARD_IMAGE_${KOLU_MIPS_ENDIAN}})
  if(TARGET ${image})
    message(FATAL_ERROR "kolu-board: ${profile}: name: '${KOLU_BOARD_NAME}' is another profile's too")
  endif()
  # The board's start-up and port, with its header.
  add_library(${image}_port OBJECT start_board.S port_board.cpp)
  target_include_directories(${image}_port PRIVATE ${dir} ${PROJECT_SOURCE_DIR})
  kolu_mips_image(${image} SOURCES main.cpp ${CMAKE_CURRENT_BINARY_DIR}/build_info_mips1.cpp
                  $<TARGET_OBJECTS:kolu_board_common>
                  LIBRARIES kolu_render CRT ${image}_port LDSCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/board.ld
                  LINK_DIRS ${dir} WORD_ADDRESS ${KOLU_BOARD_HEX_WORD_ADDRESS})
  target_link_options(${image} PRIVATE -Wl,--require-defined=kolu_build_info -Wl,--require-defined=kolu_signature
                                       -Wl,--require-defined=kolu_signature_expected)
  add_dependencies(kolu_board_images ${image})
  kolu_board_rungs(${image} ${dir} ${KOLU_BOARD_HEX_WORD_ADDRESS})
endforeach()
