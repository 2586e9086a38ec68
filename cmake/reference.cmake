# The reference value of reference/signature.txt, read at configure time
# (and again whenever the file changes):
#   KOLU_REFERENCE_SIGNATURE      the result signature of the built-in run
set(_kolu_signature_file ${PROJECT_SOURCE_DIR}/reference/signature.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kolu_signature_file})
# The value of the one line "<name> 0x..." of signature.txt, into <variable>.
function(_kolu_reference_value name variable)
  file(STRINGS ${_kolu_signature_file} line REGEX "^${name} 0x[0-9a-fA-F]+$")
  list(LENGTH line count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${_kolu_signature_file}: expected one line '${name} 0x...'")
  endif()
  string(REGEX REPLACE "^${name} " "" line "${line}")
  set(${variable} ${line} PARENT_SCOPE)
endfunction()
_kolu_reference_value(signature KOLU_REFERENCE_SIGNATURE)
string(LENGTH "${KOLU_REFERENCE_SIGNATURE}" _kolu_length)
if(_kolu_length GREATER 10)
  message(FATAL_ERROR "${_kolu_signature_file}: signature ${KOLU_REFERENCE_SIGNATURE} is wider than 32 bits")
endif()

# The ray-sample rung's reference, from the same files:
#   KOLU_REFERENCE_SAMPLE37       the colour part folded over the ray sample
#                                 (signature.txt's sample-37)
#   KOLU_REFERENCE_SAMPLE37_ROWS  the sample's 200 colours from sample37.txt,
#                                 C++ initialisers "{index, red, green, blue},"
#                                 with each channel's IEEE 754 bit pattern
_kolu_reference_value(sample-37 KOLU_REFERENCE_SAMPLE37)
set(_kolu_sample_file ${PROJECT_SOURCE_DIR}/reference/sample37.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kolu_sample_file})
set(_kolu_hex "[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]")
set(_kolu_double "(${_kolu_hex}${_kolu_hex})")
file(STRINGS ${_kolu_sample_file} _kolu_rows REGEX "^[0-9]+ ")
set(KOLU_REFERENCE_SAMPLE37_ROWS "")
foreach(_kolu_row IN LISTS _kolu_rows)
  if(NOT _kolu_row MATCHES "^([0-9]+) ${_kolu_double} ${_kolu_double} ${_kolu_double}$")
    message(FATAL_ERROR "${_kolu_sample_file}: not 'index red green blue': ${_kolu_row}")
  endif()
  string(APPEND KOLU_REFERENCE_SAMPLE37_ROWS
         "{${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}, 0x${CMAKE_MATCH_3}, 0x${CMAKE_MATCH_4}},\n")
endforeach()
list(LENGTH _kolu_rows _kolu_count)
if(NOT _kolu_count EQUAL 200)
  message(FATAL_ERROR "${_kolu_sample_file}: ${_kolu_count} colours, not 200")
endif()
