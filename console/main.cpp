// Local stand-in (ignored by git here) until the console branch's main lands.
#include "console/zoq.h"
#include "platform/terminal.h"
int main(int argc, char** argv) {
  if (!platform::terminal::start()) return 1;
  console::main(argc, argv);
}
