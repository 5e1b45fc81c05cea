// build/zoq: the console program on the terminal.
#include "console/zoq.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  if (!platform::terminal::start()) return 1;
  console::main(argc, argv);
}
