/*
 * Gives each dispatch test a headless program and clears the console state before and after it;
 * the directory and time zone members are already in place when the constructor body runs.
 */
#include "tests/dispatch/support.h"

#include <filesystem>
#include <random>

#include "console/zoq.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "platform/system.h"

DispatchTest::DispatchTest() {
  console::reset_program();
  platform::headless::start();
  engine::set_host(engine::Host{
      [](std::string_view text) { platform::write_stdout(text); },
      nullptr,
      nullptr,
      [](int code) { platform::exit(code); },
  });
}

DispatchTest::~DispatchTest() { console::reset_program(); }

std::string DispatchTest::make_file(const std::string& name, std::size_t size, std::time_t mtime) {
  // The size is the seed, so files of equal size hold equal bytes.
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  TempDir::write(name, bytes);
  // Set after the write, which would renew the time.
  std::filesystem::last_write_time(
      name, std::filesystem::file_time_type::clock::from_sys(
                std::chrono::system_clock::from_time_t(mtime)));
  return bytes;
}
