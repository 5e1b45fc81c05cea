/*
 * Runs each engine test in its own temporary directory and stands in for the user at the engine's
 * prompts. The host callbacks installed before a test append printed text to `output` and take
 * answers from `keys` and `typed`, so a test fills those two before it starts a run. Every run
 * copies the fixture's `writing` over the request's own and leaves its result in `last`.
 */
#include "support.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/code.h"

namespace engine_test {

void EngineTest::SetUp() {
  engine::reset();
  previous_dir_ = std::filesystem::current_path();
  char pattern[] = "/tmp/engine_test_XXXXXX";
  // mkdtemp fills in the X's of `pattern` in place, so the name is taken from it only afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  scratch_ = pattern;
  std::filesystem::current_path(scratch_);
  engine::set_host(engine::Host{
      [this](std::string_view text) { output.append(text); },
      [this]() -> int {
        if (keys.empty()) return -1;
        // Through unsigned char, a key of 0xFF reads as 255 and not as the -1 that means no key is
        // left.
        int key = static_cast<unsigned char>(keys.front());
        keys.erase(0, 1);
        return key;
      },
      [this](std::size_t keep) {
        std::string line;
        if (!typed.empty()) {
          // What exceeds `keep` is dropped with the entry, not kept for the next question.
          line = typed.front().substr(0, keep);
          typed.erase(typed.begin());
        }
        return line;
      },
      [](int code) { throw ProgramEnd{code}; }});
}

void EngineTest::TearDown() {
  // Steps out of the scratch directory before deleting it.
  std::filesystem::current_path(previous_dir_);
  std::filesystem::remove_all(scratch_);
  engine::reset();
}

namespace {

template <class Request>
engine::EncodeResult run_with(Request request, const engine::Writing& writing) {
  request.writing = writing;
  return {engine::run(request)};
}

}  // namespace

int EngineTest::encode(engine::EncodeRequest request) {
  request.writing = writing;
  last = engine::run(request);
  return last.code;
}

int EngineTest::decode(engine::DecodeRequest request) {
  last = run_with(std::move(request), writing);
  return last.code;
}

int EngineTest::correct(engine::CorrectRequest request) {
  last = run_with(std::move(request), writing);
  return last.code;
}

int EngineTest::report(engine::ReportRequest request) {
  last = run_with(std::move(request), writing);
  return last.code;
}

void EngineTest::write_file(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string EngineTest::read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool EngineTest::exists(const std::string& name) { return std::filesystem::exists(name); }

std::vector<std::string> EngineTest::read_lines(const std::string& name) {
  std::vector<std::string> lines;
  std::string text = read_file(name);
  std::size_t start = 0;
  // Only CRLF ends a line: "a\r\nb" gives "a" and "b", and "a\r\n" gives just "a".
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int EngineTest::open_files() {
  int count = 0;
  // The iterator's own descriptor is counted too, so compare two counts.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace engine_test
