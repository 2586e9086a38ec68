cmake_minimum_required(VERSION 3.25)
# QEMU's commit stream of IMAGE (scripts/qemu-commits.py) replayed through
# the lock-step reference.  Without PLANT: matched to the run's end with
# success.  With PLANT=KIND:N: the script names the line it changed, and the
# reference must stop at that very instruction and name QEMU's pc there.
#   -DPYTHON=python3 -DSCRIPT=qemu-commits.py -DREPLAY=kolu-ref-replay
#   -DIMAGE=elf -DTRACE=file [-DPLANT=KIND:N]
set(plant "")
if(DEFINED PLANT)
  set(plant --plant ${PLANT})
endif()
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${plant} ${IMAGE} ${TRACE} OUTPUT_QUIET ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qemu-commits.py ended with status ${rc}:\n${err}")
endif()
execute_process(COMMAND ${REPLAY} --history 0 --machine "--board malta" ${IMAGE} ${TRACE}
                OUTPUT_VARIABLE out ERROR_VARIABLE replayed RESULT_VARIABLE replay_rc)
if(NOT DEFINED PLANT)
  if(NOT replay_rc EQUAL 0 OR NOT out MATCHES "instructions matched; the run ended with status 0\n$")
    message(FATAL_ERROR "want the whole stream matched (status 0); got status ${replay_rc}:\n${out}${replayed}")
  endif()
  message(STATUS "${out}")
  return()
endif()
if(NOT err MATCHES "planted [a-z]+ at instruction ([0-9]+) \\(pc ([0-9a-f]+)\\)")
  message(FATAL_ERROR "qemu-commits.py did not name the planted line:\n${err}")
endif()
set(k ${CMAKE_MATCH_1})
set(pc ${CMAKE_MATCH_2})
# The trace's first line is its header.
math(EXPR line "${k} + 1")
set(want "^[^\n]*:${line}: kolu-ref: mismatch at instruction ${k}: [^\n]*pc 0x${pc} ")
if(NOT replay_rc EQUAL 1 OR NOT replayed MATCHES "${want}")
  message(FATAL_ERROR "want status 1 and instruction ${k} at pc 0x${pc} named; got status ${replay_rc}:\n${replayed}")
endif()
message(STATUS "${replayed}")
