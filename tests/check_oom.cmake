cmake_minimum_required(VERSION 3.25)
# Runs the benchmark with its arena nearly full and checks the out-of-memory
# path: banner, "error 0:" on the console, the byte count on stderr, status 1,
# and no timing line.
#   -DCOMMAND=program[@@argument...]  what to run
#   -DBYTES=n                         the request that must fail
string(REPLACE "@@" ";" cmd "${COMMAND}")
execute_process(COMMAND ${cmd} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(ASCII 11 vt)
set(want_out "${vt}KOLU(KOva-LUsen ray tracing)\nmodified version\n")
if(NOT rc STREQUAL "1")
  message(FATAL_ERROR "status '${rc}', not 1")
endif()
string(FIND "${out}" "${want_out}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the console does not start with the banner:\n${out}")
endif()
if(NOT out MATCHES "\n\nerror 0:\n$")
  message(FATAL_ERROR "the console does not end with the blank line and 'error 0:':\n${out}")
endif()
if(out MATCHES "Total time")
  message(FATAL_ERROR "a timing line was printed:\n${out}")
endif()
if(NOT err STREQUAL "can't get memory: ${BYTES} byte\n")
  message(FATAL_ERROR "stderr is '${err}', not the message for ${BYTES} bytes")
endif()
message(STATUS "out-of-memory path as expected")
