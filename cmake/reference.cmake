# The reference values of reference/signature.txt, read at configure time
# (and again whenever the file changes):
#   KOLU_REFERENCE_SIGNATURE      the result signature of the built-in run
#   KOLU_REFERENCE_COLOURS_ONLY   its value after the colours alone
set(_kolu_signature_file ${PROJECT_SOURCE_DIR}/reference/signature.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kolu_signature_file})
foreach(_kolu_key signature colours-only)
  file(STRINGS ${_kolu_signature_file} _kolu_line REGEX "^${_kolu_key} 0x[0-9a-fA-F]+$")
  list(LENGTH _kolu_line _kolu_count)
  if(NOT _kolu_count EQUAL 1)
    message(FATAL_ERROR "${_kolu_signature_file}: expected one line '${_kolu_key} 0x...'")
  endif()
  string(REGEX REPLACE "^${_kolu_key} " "" _kolu_value "${_kolu_line}")
  string(LENGTH "${_kolu_value}" _kolu_length)
  if(_kolu_length GREATER 10)
    message(FATAL_ERROR "${_kolu_signature_file}: ${_kolu_key} ${_kolu_value} is wider than 32 bits")
  endif()
  string(TOUPPER "${_kolu_key}" _kolu_name)
  string(REPLACE "-" "_" _kolu_name "${_kolu_name}")
  set(KOLU_REFERENCE_${_kolu_name} ${_kolu_value})
endforeach()
