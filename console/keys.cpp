/*
 * Blocks on keyboard reads until one yields a nonzero key.
 */
#include "console/keys.h"

#include "platform/keyboard.h"

namespace console {

int next_key() {
  int key;
  while ((key = platform::bioskey(0)) == 0) {
  }
  return key;
}

}  // namespace console
