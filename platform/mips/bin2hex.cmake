# Turns a flat little-endian binary into a $readmemh file of 32-bit words.
# Usage: cmake -DBIN=in.bin -DHEX=out.hex -DWORD_ADDRESS=<hex> -P bin2hex.cmake
file(READ "${BIN}" bytes HEX)
string(LENGTH "${bytes}" n)
math(EXPR pad "(8 - ${n} % 8) % 8")
while(pad GREATER 0)
  string(APPEND bytes "0")
  math(EXPR pad "${pad} - 1")
endwhile()
# Bytes b0 b1 b2 b3 in memory order make the word b3b2b1b0.
string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1\n" words "${bytes}")
file(WRITE "${HEX}" "@${WORD_ADDRESS}\n${words}")
