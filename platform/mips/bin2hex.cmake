# Turns a flat binary into a $readmemh file of 32-bit words, in the image's
# byte order.  Its first line is a comment that names that order.
# Usage: cmake -DBIN=in.bin -DHEX=out.hex -DWORD_ADDRESS=<hex> -DENDIAN=EL|EB -P bin2hex.cmake
file(READ "${BIN}" bytes HEX)
string(LENGTH "${bytes}" n)
math(EXPR pad "(8 - ${n} % 8) % 8")
while(pad GREATER 0)
  string(APPEND bytes "0")
  math(EXPR pad "${pad} - 1")
endwhile()
if(ENDIAN STREQUAL "EB")
  # Bytes b0 b1 b2 b3 in memory order make the word b0b1b2b3.
  string(REGEX REPLACE "(........)" "\\1\n" words "${bytes}")
  set(order "big-endian: the word's byte 0 (lowest address) is bits 31..24")
elseif(ENDIAN STREQUAL "EL")
  # Bytes b0 b1 b2 b3 in memory order make the word b3b2b1b0.
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1\n" words "${bytes}")
  set(order "little-endian: the word's byte 0 (lowest address) is bits 7..0")
else()
  message(FATAL_ERROR "bin2hex: ENDIAN must be EL or EB, not '${ENDIAN}'")
endif()
file(WRITE "${HEX}" "// 32-bit words, ${order}\n@${WORD_ADDRESS}\n${words}")
