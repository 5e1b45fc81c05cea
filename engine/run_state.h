// The state one operation shares among its parts, and the way operations
// talk to the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace engine {

// The settings of the operation under way, read where its deep code needs
// them: the overwrite question (noquery, 1 = never ask; its "always" answer
// sets it for the rest of the call), every text file's last line (endstr),
// the corrector (force) and the decoder (missing_parts). Process-wide
// because the engine runs one operation at a time and they reach far into
// it; only an entry (engine.h, scan.h) sets them, from its request, for the
// length of its call (RunScope), and they are clear between calls.
extern int noquery;
extern std::optional<std::string> endstr;
extern int force;
extern int missing_parts;

// Stream buffer size of the encoder and decoder.
extern std::uint16_t buflen;
constexpr std::uint16_t kBufLen = 16384;

// Engine text to the host, printf-style.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Engine text to the host as it stands.
void print_text(std::string_view text);
// What was written so far should now be seen: the end of a part or of a
// correction file, whose last status row the screen must show.
void show_output();

// Output held back: from hold_output() on, what is printed and each
// show_output() are kept in order, and shown only by release_held_output(),
// which ends the hold. held_mark() tells how much is kept, so that a release
// can show what came before a mark and drop the rest. While output is held,
// each print first asks on_held_print() whether the hold can end.
void hold_output(void (*on_held_print)());
bool output_held();
std::size_t held_mark();
void release_held_output(std::size_t up_to = static_cast<std::size_t>(-1));

// Ends the whole program through the host (exit codes 1, 10, 12).
[[noreturn]] void end_program(int code);
// Ends the program (exit code 12) with the engine's message for short memory.
[[noreturn]] void out_of_memory();
// Ends the program so when the memory an operation needs to be begun is
// not there.
void probe_memory();

// The operation under way has completed; its entry reports it as the
// result's ok.
void mark_success();

// Whether the last operation ended never asking before an overwrite (its
// request said so, or "always" was answered); clear_run_settings() forgets.
bool last_call_never_asked();

// One operation's settings in force from construction to destruction, its
// success not yet marked; everything is clear again after. It begins with
// probe_memory().
class RunScope {
 public:
  explicit RunScope(const Writing& writing, bool force = false, bool missing_parts = false);
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  bool ok() const;  // mark_success() was called
};

// The run settings clear, as between calls.
void clear_run_settings();

}  // namespace engine
