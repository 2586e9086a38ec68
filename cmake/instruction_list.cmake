# cmake -DOBJDUMP=... -DINSNS=... -DIMAGE=kolu.elf -DOUTPUT=... -P instruction_list.cmake
# Disassembles IMAGE (a file name in the working directory, so that the page
# names no machine path) and writes its instruction list to OUTPUT.
get_filename_component(dis ${OUTPUT} DIRECTORY)
set(dis ${dis}/${IMAGE}.dis)
execute_process(COMMAND ${OBJDUMP} -d ${IMAGE} OUTPUT_FILE ${dis} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${IMAGE} failed: ${rc}")
endif()
execute_process(COMMAND ${INSNS} ${dis} -o ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kolu-insns failed on ${dis}: ${rc}")
endif()
