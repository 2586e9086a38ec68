cmake_minimum_required(VERSION 3.25)
# Runs two commands (one image on two machines) and checks that they give
# the same status, standard output and standard error.
#   -DFIRST=program[@@argument...]  -DSECOND=program[@@argument...]
foreach(which FIRST SECOND)
  string(REPLACE "@@" ";" cmd "${${which}}")
  execute_process(COMMAND ${cmd} OUTPUT_VARIABLE ${which}_out ERROR_VARIABLE ${which}_err RESULT_VARIABLE ${which}_rc)
endforeach()
set(failures "")
foreach(part rc out err)
  if(NOT "${FIRST_${part}}" STREQUAL "${SECOND_${part}}")
    string(APPEND failures "${part} differs:\n--- ${FIRST}\n${FIRST_${part}}\n--- ${SECOND}\n${SECOND_${part}}\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the same on both: status ${FIRST_rc}, ${FIRST_out}")
