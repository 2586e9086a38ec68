# cmake -DBUILT=... -DCOMMITTED=... -DUPDATE="..." -P check_same_file.cmake
# A generated file that is committed must be what the build generates.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILT} ${COMMITTED} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${COMMITTED} differs from ${BUILT}, which the build generated: run `${UPDATE}` to update it")
endif()
