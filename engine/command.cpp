// The command processor: reads the argument vector, builds the tables and
// hands the file name to the operation its extension chooses.
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/code.h"
#include "engine/encoder.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/name_lookup.h"
#include "engine/operations.h"
#include "engine/state.h"

namespace engine {

namespace {

constexpr std::size_t kMemoryProbe = 32768;  // what an operation needs to be begun

// The settings one call builds from the argument vector.
struct Settings {
  const char* filename = nullptr;
  const char* searchbin = nullptr;
  std::int32_t blocksize = kDefaultBlocksize;
  int _part = 0;
  const char* head_foot = nullptr;
};

// A signed 32-bit decimal number in the manner of strtol: leading blanks and
// a sign, digits up to the first other character, 0 without digits.
std::int32_t read_number(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
    value = std::min<std::int64_t>(value * 10 + (*text - '0'), std::int64_t{INT32_MAX} + 1);
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The block sizes of the options, in the 32-bit arithmetic they always had.
std::int32_t wrap32(std::int64_t value) { return static_cast<std::int32_t>(value); }

std::int32_t blocksize_of_lines(const char* lines) {
  return wrap32(std::int64_t{read_number(lines)} * kLineBytes);
}

std::int32_t blocksize_of_parts(const char* parts) {
  return wrap32(std::int64_t{read_number(parts)} + kPartsRequest);
}

// The most whole lines for which a part file, header and stop line
// included, stays within the given number of bytes.
std::int32_t blocksize_of_file_bytes(const char* bytes) {
  constexpr int kFrameLines = 2;
  return wrap32((std::int64_t{read_number(bytes)} / kDiskLine - kFrameLines) * kLineBytes);
}

// value is null when the option is the last row.
struct Option {
  const char* word;
  bool takes_value;
  void (*apply)(Settings&, const char* value);
};

const Option kOptions[] = {
    {"-S", true, [](Settings& s, const char* v) { s.blocksize = v ? blocksize_of_lines(v) : kMaxBlocksize; }},
    {"-SP", true, [](Settings& s, const char* v) { s.blocksize = v ? blocksize_of_parts(v) : 0; }},
    {"-SB", true, [](Settings& s, const char* v) { if (v) s.blocksize = blocksize_of_file_bytes(v); }},
    {"-R", true, [](Settings& s, const char* v) { if (v) s._part = static_cast<std::int16_t>(read_number(v)); }},
    {"-TB", true, [](Settings& s, const char* v) { if (v) s.head_foot = v; }},
    {"-T", true, [](Settings&, const char* v) { if (v) endstr = v; }},
    {"-Y", false, [](Settings&, const char*) { noquery = 1; }},
    {"-F", false, [](Settings&, const char*) { force = 1; }},
};

Settings read_arguments() {
  Settings s;
  for (int row = 1; row < argcc; ++row) {
    if (argvv[row][0] != '-') {
      if (!s.filename) {
        s.filename = argvv[row];
        continue;
      }
      if (!s.searchbin) {
        s.searchbin = argvv[row];
        continue;
      }
    }
    // A value row becomes the current row: the later options are tested on it.
    for (const Option& option : kOptions) {
      if (strcasecmp(argvv[row], option.word) != 0) continue;
      const bool has_value = option.takes_value && row + 1 < argcc;
      if (has_value) ++row;
      option.apply(s, has_value ? argvv[row] : nullptr);
    }
  }
  return s;
}

bool extension_is(const char* dot, const char* ext) { return strncasecmp(dot, ext, 4) == 0; }

// .c and two hexadecimal digits: a correction file of a set (.c01, .c1f).
bool is_numbered_correction(const char* dot) {
  return (dot[1] == 'c' || dot[1] == 'C') && std::isxdigit(static_cast<unsigned char>(dot[2])) &&
         std::isxdigit(static_cast<unsigned char>(dot[3]));
}

enum class Operation { encode, decode, correct, report };

Operation choose_operation(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return test_exist(name) == 0 ? Operation::encode : Operation::decode;
  if (extension_is(dot, ".cor") || is_numbered_correction(dot)) return Operation::correct;
  if (extension_is(dot, ".qvl") || extension_is(dot, ".p01")) return Operation::decode;
  if (extension_is(dot, ".qmf")) return Operation::report;
  return Operation::encode;
}

int run_operation(const Settings& s) {
  const char* name = s.filename;
  const Operation operation = choose_operation(name);
  int result = 0;
  switch (operation) {
    case Operation::encode:
      // The encoder marks its own success: its results overlap a part count.
      return encode_file(name, s.blocksize, s.searchbin, s._part, s.head_foot);
    case Operation::decode: result = control_decode(name); break;
    case Operation::correct: result = correct_meta(name, 1); break;
    case Operation::report: result = make_new_err(name); break;
  }
  if (result == 0) mark_success();
  return result;
}

}  // namespace

void out_of_memory() {
  print("\aArgh error: Not enough memory present! Can't continue.....\n");
  end_program(12);
}

bool makes_part_files(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // An error report goes to the encoder, which turns it into correction files.
  return choose_operation(name) == Operation::encode && !(dot && extension_is(dot, ".err"));
}

bool takes_value(const char* word) {
  for (const Option& option : kOptions)
    if (strcasecmp(word, option.word) == 0) return option.takes_value;
  return false;
}

int pippo() {
  endstr.reset();
  force = 0;
  clear_success();
  Settings settings;
  try {
    settings = read_arguments();  // the end text is a heap copy
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }

  void* probe = std::malloc(kMemoryProbe);
  if (!probe) out_of_memory();
  std::free(probe);
  buflen = kBufLen;

  // An empty row is a file name too: the decoder's "Can't open" answers it.
  if (!settings.filename) {
    print("\aNo file name given.\n"
          "Usage: file [original] [-S lines | -SP parts | -SB bytes] [-R part] [-TB file] [-T text] [-Y]\n"
          "Break.\n");
    return 2;
  }
  try {
    return run_operation(settings);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

}  // namespace engine
