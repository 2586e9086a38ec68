cmake_minimum_required(VERSION 3.25)
# Every image under DIR (its probes and ladder too), but those named in
# EXCEPT, holds no floating-point multiply-add: kolu-insns --no-multiply-add
# on each one's disassembly.  At least MIN images must be there.
#   -DOBJDUMP=mips-linux-gnu-objdump -DINSNS=kolu-insns -DDIR=build/host/mips-be -DMIN=30 [-DEXCEPT=a.elf;b.elf]
file(GLOB_RECURSE images ${DIR}/*.elf)
set(checked 0)
set(bad "")
foreach(image IN LISTS images)
  get_filename_component(name ${image} NAME)
  if(name IN_LIST EXCEPT)
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -d ${image} COMMAND ${INSNS} - --no-multiply-add -o /dev/null
                  RESULTS_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0;0")
    string(APPEND bad "  ${name}: ${err}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(NOT bad STREQUAL "")
  message(FATAL_ERROR "images with floating-point multiply-adds:\n${bad}")
endif()
if(checked LESS MIN)
  message(FATAL_ERROR "only ${checked} images under ${DIR}, not the ${MIN} or more built there")
endif()
message(STATUS "${checked} images under ${DIR}: no floating-point multiply-add")
