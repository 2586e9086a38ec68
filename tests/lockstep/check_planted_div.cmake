cmake_minimum_required(VERSION 3.25)
# The test core with signed div's remainder given the divisor's sign
# (PLANT_DIV_REMAINDER_SIGN) runs IMAGE lock-step: the reference must stop
# it at the first register write that differs, the mfhi that reads such a
# remainder, and name that mfhi and its pc.
#
# Which mfhi that is comes from mipsmon's trace of the clean run, not from
# the reference: the registers are followed line by line, each div whose
# operands' signs differ and whose remainder is not 0 marks HI wrong, any
# other write of HI marks it right, and the first mfhi of a wrong HI is the
# one.
#   -DTESTBENCH=Vtb_top (the planted build) -DMIPSMON=path -DIMAGE=elf -DWORK=dir
set(trace ${WORK}/planted-div.trace)
execute_process(COMMAND ${MIPSMON} --quiet --no-check --board contest-soc --trace ${trace} --trace-asm ${IMAGE}
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the clean run on mipsmon ended with status ${rc}, not 0")
endif()
# A line: "pc word [rN=value ...] [hi=value] [lo=value]  # assembly", a
# register shown only when its value changed.
file(STRINGS ${trace} lines)
file(REMOVE ${trace})
set(hi 0)
set(hi_wrong FALSE)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9a-f]+) ([0-9a-f]+) ([^#]*)# ([a-z]+)")
    message(FATAL_ERROR "unreadable trace line '${line}'")
  endif()
  set(pc ${CMAKE_MATCH_1})
  set(word ${CMAKE_MATCH_2})
  set(writes ${CMAKE_MATCH_3})
  set(mnemonic ${CMAKE_MATCH_4})
  if(mnemonic STREQUAL "mfhi" AND hi_wrong)
    set(expected_pc ${pc})
    break()
  endif()
  if(mnemonic STREQUAL "div")
    math(EXPR rs "(0x${word} >> 21) & 31")
    math(EXPR rt "(0x${word} >> 16) & 31")
    set(dividend 0)
    set(divisor 0)
    if(DEFINED r${rs})
      set(dividend ${r${rs}})
    endif()
    if(DEFINED r${rt})
      set(divisor ${r${rt}})
    endif()
  endif()
  string(REGEX MATCHALL "(r[0-9]+|hi)=[0-9a-f]+" writes "${writes}")
  foreach(write IN LISTS writes)
    string(REPLACE "=" ";" write ${write})
    list(GET write 0 name)
    list(GET write 1 value)
    math(EXPR ${name} "0x${value}")
  endforeach()
  if(mnemonic STREQUAL "div")
    set(hi_wrong FALSE)
    if(NOT hi EQUAL 0 AND (dividend GREATER_EQUAL 2147483648) AND (divisor LESS 2147483648))
      set(hi_wrong TRUE)
    elseif(NOT hi EQUAL 0 AND (dividend LESS 2147483648) AND (divisor GREATER_EQUAL 2147483648))
      set(hi_wrong TRUE)
    endif()
  elseif(mnemonic MATCHES "^(divu|mult|multu|mthi)$")
    set(hi_wrong FALSE)
  endif()
endforeach()
if(NOT DEFINED expected_pc)
  message(FATAL_ERROR "the clean run never reads a remainder the fault changes")
endif()

execute_process(COMMAND ${TESTBENCH} ${IMAGE} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
# The reference's message follows the testbench's line; its first line
# names the instruction.
string(REGEX MATCH "lock-step: the core differs from the reference\n([^\n]*)" found "${err}")
set(named "${CMAKE_MATCH_1}")
if(NOT rc EQUAL 2 OR NOT found OR NOT named MATCHES "(^|[^0-9a-fx])(0x)?${expected_pc}([^0-9a-f]|$)" OR NOT named MATCHES "mfhi")
  message(FATAL_ERROR "want status 2 and the mfhi at 0x${expected_pc} named; got status ${rc}, stderr:\n${err}")
endif()
message(STATUS "named: ${named}")
