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

string(TOUPPER "${CMAKE_BUILD_TYPE}" _kolu_type)
get_directory_property(_kolu_options COMPILE_OPTIONS)
list(JOIN _kolu_options " " _kolu_options)
set(KOLU_BUILD_COMPILER "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
string(STRIP "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_kolu_type}} ${_kolu_options}" KOLU_BUILD_FLAGS)
string(REGEX REPLACE " +" " " KOLU_BUILD_FLAGS "${KOLU_BUILD_FLAGS}")
set(KOLU_BUILD_IMAGE mips1)
configure_file(build_info.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/build_info_mips1.cpp @ONLY)

# Everything this build makes; the host build asks for this target.
add_custom_target(kolu_board_images)

foreach(profile IN LISTS KOLU_BOARD_PROFILES)
  get_filename_component(stem ${profile} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/boards/${stem})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${KOLU_BOARD_TOOL} generate ${profile} ${dir}
                  RESULT_VARIABLE rc ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${why}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${profile})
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
endforeach()
