cmake_minimum_required(VERSION 3.25)
# Plants a fault in a rung's run and checks that the rung names it: traces
# the image once, finds the first executed INSTRUCTION (its mnemonic), and
# runs it again with bit BIT of that instruction's result flipped.
#   -DMIPSMON=path -DCPU=model -DIMAGE=path -DINSTRUCTION=mnemonic -DBIT=n
#   (-DBOARD=name instead of -DCPU: a board image on that board's model)
#   -DERR=regex   the rung's one line on the error stream (status 1)
if(DEFINED BOARD)
  set(machine --board ${BOARD})
  set(CPU ${BOARD})
else()
  set(machine --cpu ${CPU})
endif()
set(trace ${CMAKE_CURRENT_BINARY_DIR}/planted-${CPU}-${INSTRUCTION}.trace)
execute_process(COMMAND ${MIPSMON} --no-check ${machine} --trace ${trace} --trace-asm ${IMAGE}
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the clean run ended with status ${rc}, not 0")
endif()
# One line per executed instruction: the first line of the mnemonic is its number.
file(STRINGS ${trace} lines)
file(REMOVE ${trace})
set(n 0)
foreach(line IN LISTS lines)
  math(EXPR n "${n} + 1")
  if(line MATCHES "# ${INSTRUCTION} ")
    set(found ${n})
    break()
  endif()
endforeach()
if(NOT DEFINED found)
  message(FATAL_ERROR "the clean run never executes ${INSTRUCTION}")
endif()
execute_process(COMMAND ${MIPSMON} --no-check ${machine} --inject ${found}:${BIT} ${IMAGE}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
# mipsmon adds its own lines about the injection and the failed run; the
# rung's line is the one that does not start with "mipsmon:".
string(REGEX REPLACE "(^|\n)mipsmon:[^\n]*" "" rung "${err}")
string(REGEX REPLACE "^\n+" "" rung "${rung}")
if(NOT rc EQUAL 1 OR NOT rung MATCHES "${ERR}")
  message(FATAL_ERROR "with --inject ${found}:${BIT}: status ${rc}, stderr '${err}', wanted status 1 and '${ERR}'")
endif()
message(STATUS "instruction ${found} (${INSTRUCTION}) planted: ${rung}")
