/*
 * Routes failed writes through one fatal exit, so my_putc returns only on success.
 */
#include "engine/checked_write.h"

#include "engine/run_state.h"

namespace engine {

void write_failed() {
  print("\a\nWrite error! Can't continue.\n");
  end_program(1);
}

int my_putc(int c, std::FILE* stream) {
  // Takes no stream lock; buffered bytes may fail only at a later flush or close.
  if (putc_unlocked(c & 0xFF, stream) == EOF) write_failed();
  return c & 0xFF;
}

}  // namespace engine
