// Never ends: only the machine's instruction limit stops it.
int main(int, char**, char**) {
  for (;;) asm volatile("");
}
