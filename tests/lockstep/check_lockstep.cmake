cmake_minimum_required(VERSION 3.25)
# Runs an image on the lock-step testbench and on mipsmon's model of the
# board: the testbench must end with the image's status, its console must
# be mipsmon's byte for byte and match OUT, and the reference must have
# agreed with every instruction up to the end byte.
#   -DTESTBENCH=Vtb_top -DMIPSMON=path -DIMAGE=rung.elf -DSTATUS=n -DOUT=regex
execute_process(COMMAND ${MIPSMON} --quiet --no-check --board contest-soc ${IMAGE}
                OUTPUT_VARIABLE want RESULT_VARIABLE want_rc)
execute_process(COMMAND ${TESTBENCH} ${IMAGE} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(failures "")
if(NOT want_rc STREQUAL "${STATUS}")
  string(APPEND failures "mipsmon's status '${want_rc}', not ${STATUS}\n")
endif()
if(NOT rc STREQUAL "${STATUS}")
  string(APPEND failures "the testbench's status '${rc}', not ${STATUS}\n")
endif()
if(NOT out STREQUAL want)
  string(APPEND failures "console '${out}' is not mipsmon's '${want}'\n")
endif()
if(NOT out MATCHES "${OUT}")
  string(APPEND failures "console '${out}' does not match '${OUT}'\n")
endif()
if(NOT err MATCHES "lock-step: [1-9][0-9]* instructions agree with the reference, image status ${STATUS}\n")
  string(APPEND failures "no agreement to the end\n")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}the testbench's stderr:\n${err}")
endif()
message(STATUS "${err}")
