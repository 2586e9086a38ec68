cmake_minimum_required(VERSION 3.25)
# Runs a frame writer and compares the PNG it writes with the fixture.
#   -DCOMMAND=program[@@argument...]  where an argument OUT stands for the
#                                     PNG's path
#   -DOUT=file -DFIXTURE=file
string(REPLACE "@@" ";" cmd "${COMMAND}")
list(TRANSFORM cmd REPLACE "^OUT$" "${OUT}")
execute_process(COMMAND ${cmd} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "the frame writer ended with status '${rc}':\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${FIXTURE} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${FIXTURE}")
endif()
message(STATUS "the frame matches the fixture")
