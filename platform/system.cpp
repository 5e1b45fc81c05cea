/*
 * Holds the installed backend and the interrupt state, and passes clock, sound and exit calls on
 * to that backend. A request merely sets a flag, and the handler runs later from take_interrupt.
 */
#include "platform/system.h"

#include <csignal>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/headless.h"

namespace platform {
namespace {

std::unique_ptr<Backend>& installed() {
  static std::unique_ptr<Backend> b;
  return b;
}

volatile std::sig_atomic_t interrupt_pending = 0;
void (*interrupt_handler)() = nullptr;

}  // namespace

void set_backend(std::unique_ptr<Backend> b) { installed() = std::move(b); }

Backend& backend() {
  // With no backend set, the headless one is started; it must install itself, as the next line
  // dereferences the pointer.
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

void request_interrupt() { interrupt_pending = 1; }

bool interrupt_requested() { return interrupt_pending != 0; }

void on_interrupt(void (*handler)()) { interrupt_handler = handler; }

void take_interrupt() {
  // Without a handler the request stays pending for one registered later.
  if (!interrupt_pending || !interrupt_handler) return;
  // Cleared first, so a handler that polls again is not entered twice for one request.
  interrupt_pending = 0;
  interrupt_handler();
}

void forget_interrupt() {
  interrupt_pending = 0;
  interrupt_handler = nullptr;
}

}  // namespace platform
