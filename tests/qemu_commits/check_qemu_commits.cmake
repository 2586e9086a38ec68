cmake_minimum_required(VERSION 3.25)
# QEMU's commit stream of IMAGE (scripts/qemu-commits.py) replayed through
# the lock-step reference.  Without PLANT: matched with success, to the
# run's end, or with PARTIAL as far as the stream goes (it then holds at
# least EXCEPTIONS exception lines).  With PLANT=KIND:N: the script names
# the line it changed, and the reference must stop at that very
# instruction and name QEMU's pc there, or for an exception line say that
# it TAKES that exception at its epc.
#   -DPYTHON=python3 -DSCRIPT=qemu-commits.py -DREPLAY=kolu-ref-replay
#   -DIMAGE=elf -DTRACE=file [-DOPTIONS=script;options] [-DMACHINE=words]
#   [-DPARTIAL=ON -DEXCEPTIONS=n] [-DPLANT=KIND:N [-DTAKES=text]]
set(plant "")
if(DEFINED PLANT)
  set(plant --plant ${PLANT})
endif()
if(NOT DEFINED MACHINE)
  set(MACHINE "--board malta")
endif()
set(partial "")
set(matched "instructions matched; the run ended with status 0\n$")
if(PARTIAL)
  set(partial --partial)
  set(matched "instructions matched\n$")
endif()
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${OPTIONS} ${plant} ${IMAGE} ${TRACE} OUTPUT_QUIET ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qemu-commits.py ended with status ${rc}:\n${err}")
endif()
execute_process(COMMAND ${REPLAY} --history 0 --machine "${MACHINE}" ${partial} ${IMAGE} ${TRACE}
                OUTPUT_VARIABLE out ERROR_VARIABLE replayed RESULT_VARIABLE replay_rc)
if(NOT DEFINED PLANT)
  if(NOT replay_rc EQUAL 0 OR NOT out MATCHES "${matched}")
    message(FATAL_ERROR "want the whole stream matched (status 0); got status ${replay_rc}:\n${out}${replayed}")
  endif()
  if(DEFINED EXCEPTIONS)
    file(STRINGS ${TRACE} taken REGEX "^! ")
    list(LENGTH taken n)
    if(n LESS EXCEPTIONS)
      message(FATAL_ERROR "want at least ${EXCEPTIONS} exceptions in QEMU's stream; it holds ${n}")
    endif()
    message(STATUS "${n} exceptions")
  endif()
  message(STATUS "${out}")
  return()
endif()
if(NOT err MATCHES "planted [a-z]+ at instruction ([0-9]+), trace line ([0-9]+) \\((e?pc) ([0-9a-f]+)\\)")
  message(FATAL_ERROR "qemu-commits.py did not name the planted line:\n${err}")
endif()
set(k ${CMAKE_MATCH_1})
set(line ${CMAKE_MATCH_2})
set(what ${CMAKE_MATCH_3})
set(pc ${CMAKE_MATCH_4})
set(want "^[^\n]*:${line}: kolu-ref: mismatch at instruction ${k}: [^\n]*pc 0x${pc} ")
if(what STREQUAL "epc")
  string(REGEX REPLACE "([()])" "\\\\\\1" takes "${TAKES}")
  set(want "^[^\n]*:${line}: kolu-ref: mismatch at instruction ${k}: [^\n]*the reference takes ${takes} at epc 0x${pc}")
endif()
if(NOT replay_rc EQUAL 1 OR NOT replayed MATCHES "${want}")
  message(FATAL_ERROR "want status 1 and instruction ${k} at ${what} 0x${pc} named at line ${line}; "
                      "got status ${replay_rc}:\n${replayed}")
endif()
message(STATUS "${replayed}")
