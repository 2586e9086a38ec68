cmake_minimum_required(VERSION 3.25)
# Runs a board image on mipsmon and checks the RAM its run used (image,
# arena included, and the stack's high-water mark) against a limit.
#   -DMIPSMON=path -DIMAGE=elf -DBOARD=name -DLIMIT=bytes
set(json ${CMAKE_CURRENT_BINARY_DIR}/ram-${BOARD}.json)
execute_process(COMMAND ${MIPSMON} --quiet --board ${BOARD} --stats-json ${json} ${IMAGE}
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the run ended with status ${rc}:\n${err}")
endif()
file(READ ${json} stats)
string(JSON used GET "${stats}" ram used)
string(JSON stack GET "${stats}" ram stack_high_water)
string(JSON image GET "${stats}" ram image_bytes)
if(used GREATER LIMIT OR stack LESS 256)
  message(FATAL_ERROR "RAM used ${used} bytes (image ${image}, stack ${stack}); the limit is ${LIMIT}")
endif()
message(STATUS "RAM used ${used} bytes (image ${image}, stack ${stack}) of ${LIMIT}")
