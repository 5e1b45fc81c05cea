#include "platform/system.h"

#include <cstdlib>

#include "platform/backend.h"
#include "platform/headless.h"

namespace platform {
namespace {

std::unique_ptr<Backend>& installed() {
  static std::unique_ptr<Backend> b;
  return b;
}

}  // namespace

void set_backend(std::unique_ptr<Backend> b) { installed() = std::move(b); }

Backend& backend() {
  if (!installed()) headless::start();
  return *installed();
}

long time() { return backend().now(); }

void sleep(unsigned seconds) {
  backend().present(true);
  backend().sleep(seconds);
}

void beep() { backend().beep(); }
void sound(unsigned hz) { backend().sound(hz); }
void nosound() { backend().sound(0); }

void mouse_show() {}
void mouse_hide() {}

void exit(int code) {
  backend().exit(code);
  std::abort();  // a backend's exit does not return
}

}  // namespace platform
