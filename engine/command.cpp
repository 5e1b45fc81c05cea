// The command processor: reads the argument vector into a Command and
// hands it, as the request of the operation its file's extension chooses,
// to that operation's entry.
#include "engine/command.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "engine/engine.h"
#include "engine/format.h"
#include "engine/name_lookup.h"
#include "engine/operations.h"
#include "engine/run_state.h"

namespace engine {

char argvv[kArgRows][kArgWidth];
int argcc;

namespace {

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

// value is null when the option is the last row.
struct Option {
  const char* word;
  bool takes_value;
  void (*apply)(Command&, const char* value);
};

const Option kOptions[] = {
    {"-S", true, [](Command& c, const char* v) { c.blocksize = v ? blocksize_of_lines(read_number(v)) : kMaxBlocksize; }},
    {"-SP", true, [](Command& c, const char* v) { c.blocksize = v ? blocksize_of_parts(read_number(v)) : 0; }},
    {"-SB", true, [](Command& c, const char* v) { if (v) c.blocksize = blocksize_of_file_bytes(read_number(v)); }},
    {"-R", true, [](Command& c, const char* v) { if (v) c._part = static_cast<std::int16_t>(read_number(v)); }},
    {"-TB", true, [](Command& c, const char* v) { if (v) c.head_foot = v; }},
    {"-T", true, [](Command& c, const char* v) { if (v) c.writing.endstr = v; }},
    {"-Y", false, [](Command& c, const char*) { c.writing.noquery = true; }},
    {"-F", false, [](Command& c, const char*) { c.force = true; }},
};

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

EncodeRequest encode_request(const Command& c) {
  return {.file = *c.file,
          .blocksize = c.blocksize,
          ._part = c._part,
          .head_foot = c.head_foot,
          .recovery_parts = c.recovery_parts,
          .searchbin = c.searchbin,
          .writing = c.writing};
}

EncodeResult run_operation(const Command& c) {
  const std::string& name = *c.file;
  switch (choose_operation(name.c_str())) {
    case Operation::encode: return run(encode_request(c));
    case Operation::decode: return {run(DecodeRequest{name, c.missing_parts, c.force, c.writing})};
    case Operation::correct: return {run(CorrectRequest{name, c.force, c.writing})};
    case Operation::report: return {run(ReportRequest{name, c.writing})};
  }
  return {};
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

Command read_arguments(int rows, const char* const* row) {
  Command c;
  try {
    for (int r = 1; r < rows; ++r) {
      if (row[r][0] != '-') {
        if (!c.file) {
          c.file = row[r];
          continue;
        }
        if (!c.searchbin) {
          c.searchbin = row[r];
          continue;
        }
      }
      // A value row becomes the current row: the later options are tested on it.
      for (const Option& option : kOptions) {
        if (strcasecmp(row[r], option.word) != 0) continue;
        const bool has_value = option.takes_value && r + 1 < rows;
        if (has_value) ++r;
        option.apply(c, has_value ? row[r] : nullptr);
      }
    }
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  return c;
}

EncodeResult run_command(const Command& command) {
  if (command.file) {
    try {
      return run_operation(command);  // the requests are copies
    } catch (const std::bad_alloc&) {
      out_of_memory();
    }
  }
  probe_memory();
  print("\aNo file name given.\n"
        "Usage: file [original] [-S lines | -SP parts | -SB bytes] [-R part] [-TB file] [-T text] [-Y]\n"
        "Break.\n");
  return {Result{2, false}};
}

bool door_never_asks = false;

EncodeResult pippo() {
  const char* rows[kArgRows];
  for (int r = 0; r < kArgRows; ++r) rows[r] = argvv[r];
  Command command = read_arguments(argcc, rows);
  command.writing.noquery = command.writing.noquery || door_never_asks;
  const EncodeResult result = run_command(command);
  door_never_asks = command.writing.noquery || last_call_never_asked();
  return result;
}

}  // namespace engine
