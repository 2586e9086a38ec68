cmake_minimum_required(VERSION 3.25)
# Runs a program and checks its status, and its standard output and error
# against regular expressions.
#   -DCOMMAND=program[@@argument...]  what to run
#   -DSTATUS=n -DOUT=regex -DERR=regex
string(REPLACE "@@" ";" cmd "${COMMAND}")
execute_process(COMMAND ${cmd} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(failures "")
if(NOT rc STREQUAL "${STATUS}")
  string(APPEND failures "status '${rc}', not ${STATUS}\n")
endif()
if(NOT out MATCHES "${OUT}")
  string(APPEND failures "stdout '${out}' does not match '${OUT}'\n")
endif()
if(NOT err MATCHES "${ERR}")
  string(APPEND failures "stderr '${err}' does not match '${ERR}'\n")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "status ${rc}, output as expected")
