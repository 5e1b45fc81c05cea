// What every harness shares: a private work directory that is emptied after
// each input, a quiet engine host, and the one input format that carries
// several files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace fuzz {

// Files inside one fuzz input are joined with this separator; the seeds are
// written the same way and the dictionary knows it.
inline constexpr std::string_view kSeparator = "\n@@file@@\n";

// Reports a finding and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

std::vector<std::string_view> split_files(std::string_view input, std::size_t max_files);
std::string join_files(const std::vector<std::string>& files);

std::string_view as_text(const std::uint8_t* data, std::size_t size);

void write_file(const std::string& name, std::string_view bytes);
std::string read_file(const std::string& name);  // empty when it cannot be read

// Enters the private work directory (made on first use under TMPDIR) and
// installs a host that swallows the engine's text and aborts on a question
// or a program exit: with -Y and a writable directory neither may happen.
void enter_work_dir();

// Empties the work directory after one input and aborts on what a received
// file must never cause: a file written beside it (outside the current
// directory), a file larger than the largest set can make, a write through
// a planted link, or a file descriptor left open.
void end_input();

// Fails when the files in the work directory take more disk than a
// received text of input_size bytes may cause: what a header claims must
// cost nothing until its lines arrive.
void expect_disk_use_within(std::size_t input_size);

// Plants a link under each of these output names in the work directory: a
// symbolic link to a file outside it, a dangling one, or a hard link to a
// file outside it, in turn from input to input. end_input() fails when a
// write went through one of them.
void plant_links(std::initializer_list<std::string_view> names);

// Whether name is still the link plant_links() put there (the engine has
// not replaced it with a file of its own).
bool still_planted(std::string_view name);

// Runs the engine's command processor on these rows 1 onward (an encode
// writing that many recovery parts too): its result, or only the code.
engine::EncodeResult engine_result(std::initializer_list<std::string_view> args, int recovery_parts = 0);
int run_engine(std::initializer_list<std::string_view> args, int recovery_parts = 0);

// A decode ends in one of three states: complete (no metafile left),
// incomplete (the metafile kept) or failed (the metafile removed). The
// metafile takes the name the headers give the original file, whatever the
// part files are called.
void expect_decode_state(int result);

}  // namespace fuzz
