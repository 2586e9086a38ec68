cmake_minimum_required(VERSION 3.25)
# Verilates and builds kolu's lock-step testbench (tools/kolu-ref/testbench)
# around the test core (tests/lockstep/core) into OUT, as its README shows.
# Verilator's make rebuilds only what changed: a second run takes a blink.
#   -DVERILATOR=path -DSOURCE_DIR=repo -DOUT=dir -DLIBRARY=libkolu_ref.so
#   -DDEFINES=NAME[;NAME...]  extra `defines (PLANT_DIV_REMAINDER_SIGN)
set(testbench ${SOURCE_DIR}/tools/kolu-ref/testbench)
set(defines +define+KOLU_CORE=lockstep_core)
foreach(define IN LISTS DEFINES)
  list(APPEND defines +define+${define})
endforeach()
get_filename_component(library_dir ${LIBRARY} DIRECTORY)
# OPT_FAST: the model's C++ at -O2, a third faster than Verilator's -Os for
# a second more of build.
execute_process(
  COMMAND ${VERILATOR} --cc --exe --build -j 2 -Wall --top-module tb_top -Mdir ${OUT} -MAKEFLAGS OPT_FAST=-O2
          ${defines} ${SOURCE_DIR}/tools/kolu-ref/kolu_ref.sv ${SOURCE_DIR}/tests/lockstep/core/lockstep_core.sv
          ${testbench}/soc.sv ${testbench}/tb_top.sv ${testbench}/main.cpp
          -LDFLAGS "${LIBRARY} -Wl,-rpath,${library_dir}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "verilator failed (${rc}):\n${out}${err}")
endif()
message(STATUS "built ${OUT}/Vtb_top")
