cmake_minimum_required(VERSION 3.25)
# Runs the little- and big-endian images on mipsmon and checks that they
# compute the same colours and draw the same frame: the same result
# signature, the reference value, and PNG files equal byte for byte.
#   -DMIPSMON=program -DLITTLE=image -DBIG=image -DDIR=scratch directory
#   -DREFERENCE=0x... (reference/signature.txt)  -DCPU=model (optional)
set(cpu "")
if(DEFINED CPU)
  set(cpu --cpu ${CPU})
endif()
foreach(order LITTLE BIG)
  execute_process(COMMAND ${MIPSMON} --quiet ${cpu} --png ${DIR}/${order}.png --stats-json ${DIR}/${order}.json
                          ${${order}}
                  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "${${order}} ended with status '${rc}':\n${err}")
  endif()
  file(READ ${DIR}/${order}.json json)
  string(JSON ${order}_signature GET "${json}" signature)
  string(TOLOWER "${${order}_signature}" ${order}_signature)
endforeach()
string(TOLOWER "${REFERENCE}" reference)
if(NOT LITTLE_signature STREQUAL BIG_signature)
  message(FATAL_ERROR "signatures differ: little-endian ${LITTLE_signature}, big-endian ${BIG_signature}")
endif()
if(NOT BIG_signature STREQUAL reference)
  message(FATAL_ERROR "both signatures are ${BIG_signature}, not the reference ${reference}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/LITTLE.png ${DIR}/BIG.png RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the frames differ: ${DIR}/LITTLE.png and ${DIR}/BIG.png")
endif()
message(STATUS "both byte orders: signature ${BIG_signature}, the same frame")
