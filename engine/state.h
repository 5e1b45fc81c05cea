// Engine globals shared between its operations (the public ones are in
// engine.h), and the way operations talk to the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// End text written as the last line of every generated text file; unset
// unless the current call carries "-T".
extern std::optional<std::string> endstr;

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

// Ends the whole program through the host (exit codes 1, 10, 12).
[[noreturn]] void end_program(int code);
// Ends the program (exit code 12) with the engine's message for short memory.
[[noreturn]] void out_of_memory();

// The operation of the current pippo() call completed; last_ok() reports it.
void mark_success();
void clear_success();

}  // namespace engine
