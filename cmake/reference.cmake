# The reference value of reference/signature.txt, read at configure time
# (and again whenever the file changes):
#   KOLU_REFERENCE_SIGNATURE      the result signature of the built-in run
set(_kolu_signature_file ${PROJECT_SOURCE_DIR}/reference/signature.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kolu_signature_file})
file(STRINGS ${_kolu_signature_file} _kolu_line REGEX "^signature 0x[0-9a-fA-F]+$")
list(LENGTH _kolu_line _kolu_count)
if(NOT _kolu_count EQUAL 1)
  message(FATAL_ERROR "${_kolu_signature_file}: expected one line 'signature 0x...'")
endif()
string(REGEX REPLACE "^signature " "" KOLU_REFERENCE_SIGNATURE "${_kolu_line}")
string(LENGTH "${KOLU_REFERENCE_SIGNATURE}" _kolu_length)
if(_kolu_length GREATER 10)
  message(FATAL_ERROR "${_kolu_signature_file}: signature ${KOLU_REFERENCE_SIGNATURE} is wider than 32 bits")
endif()
