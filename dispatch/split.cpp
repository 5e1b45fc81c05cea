#include "dispatch/split.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/prompts.h"
#include "console/state.h"
#include "console/uscita.h"
#include "dispatch/engine_args.h"
#include "dispatch/file_date.h"
#include "dispatch/handover.h"
#include "dispatch/mailbox.h"
#include "dispatch/names.h"
#include "dispatch/partcount.h"
#include "dispatch/workfiles.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace dispatch {
namespace {

using console::buf;

constexpr int kLightGreen = 10, kLightCyan = 11, kLightRed = 12, kYellow = 14;
constexpr int kTextRow = 11;  // of the menu's interior; the scale and the bar follow
constexpr int kBarCells = 74;
constexpr char kScale[] =
    "0%                                  50%                               100%";
constexpr char kInfoSplitSize[] = "36000";
constexpr char kLogFile[] = "QVX.LOG";

std::optional<std::string> read_file(const std::string& dos_name) {
  std::FILE* in = platform::fopen(dos_name.c_str(), "rb");
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[16384];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  const bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

// Writes bytes to a file opened with mode; false when any of it failed.
bool write_file(const std::string& dos_name, const char* mode, std::string_view bytes) {
  std::FILE* out = platform::fopen(dos_name.c_str(), mode);
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

// A line of ours under whatever the engine said; the job ends there.
std::nullopt_t failed(const std::string& text) {
  platform::textcolor(kLightRed);
  if (platform::wherex() != 1) platform::cputs("\r\n");
  platform::cputs("\a" + text + " Break.\r\n");
  return std::nullopt;
}

// Encodes a file (its name as the engine takes it) at a split size: the
// number of parts, or nullopt when the encoder did not finish.
std::optional<int> encode(const std::string& engine_file, const std::string& split_size) {
  if (engine_file.empty()) return std::nullopt;
  engine::argcc = 5;
  set_arg(1, engine_file);
  set_arg(2, "-Y");
  set_arg(3, "-SB");
  set_arg(4, split_size);
  const int parts = engine::pippo();
  if (!engine::last_ok() || parts < 1) return std::nullopt;
  return parts;
}

// Every part of an encoded file, in order; nullopt when one cannot be read.
std::optional<std::string> read_parts(const std::string& parts_base, int parts) {
  std::string all;
  for (int k = 1; k <= parts; ++k) {
    const auto bytes = read_file(engine::part_file_name(parts_base, k, parts));
    if (!bytes) return std::nullopt;
    all += *bytes;
  }
  return all;
}

void progress_text(const std::string& text, int color) {
  platform::gotoxy(1, kTextRow);
  platform::textcolor(color);
  platform::cputs(text + "\r\n" + kScale + "\r\n");
}

void bar(char cell, int cells) { platform::cputs(std::string(cells, cell)); }

// What the job takes from the menu, and the names it derives.
struct Job {
  Fields fields;
  int tip;                  // 2 for the destination's kind "SP", else 1
  std::string engine_file;  // the file to send as the engine takes it
  std::string parts_base;   // the base name of its part files
  std::string info_name;    // ROGRAMP.INF, in the work directory
  std::int64_t date;        // the file's T value
};

Job job_from_menu() {
  const std::string file_name = console::ffblk.ff_name;
  const std::string engine_file = engine_name(buf[console::kRowFile]);
  const std::string parts_base = encoder_base(engine_file);
  return {{buf[console::kRowDestination], console::sigla, file_name, buf[console::kRowLabel],
           buf[console::kRowCategory], buf[console::kRowComputer], console::versione},
          console::first_word(buf[console::kRowDestination]) == "SP" ? 2 : 1,
          engine_file,
          parts_base,
          info_base_name(base_name(file_name), parts_base) + ".INF",
          t_value(console::ffblk.ff_fdate, console::ffblk.ff_ftime)};
}

// The info file in the work directory, encoded into the current directory:
// its number of parts.
std::optional<int> make_info_file(const Job& job, const std::optional<std::string>& text) {
  const std::string path = std::string(kWorkDir) + "\\" + job.info_name;
  if (!write_file(path, "wb", info_file(job.fields, text, job.date)))
    return failed("Can't write the info file " + job.info_name + ": nothing sent.");
  const auto parts = encode(engine_name(path), kInfoSplitSize);
  if (!parts) return failed("The info file " + job.info_name + " was not encoded: nothing sent.");
  return parts;
}

// The file to send encoded under its progress text: its number of parts.
std::optional<int> encode_file_to_send(const Job& job) {
  const std::string& name = job.fields.file_name;
  platform::_setcursortype(platform::kCursorHidden);
  progress_text("Encoding " + name + " in Split", kLightRed);
  platform::textcolor(kLightGreen);
  const auto parts = encode(job.engine_file, std::to_string(console::bytes));
  sss = parts.value_or(0);
  if (!parts) return failed(name + " was not encoded: nothing sent.");
  bar(platform::cp437::kDarkShade, kBarCells);
  platform::sleep(1);
  return parts;
}

// Every message of the job, in order, under the assembly's progress bar.
std::optional<std::string> assemble(const Job& job, const std::optional<std::string>& text,
                                    int info_parts, int parts) {
  std::string messages;
  if (text) messages += text_message(job.fields, *text);
  if (job.tip == 1) {
    const auto encoded_info = read_parts(encoder_base(job.info_name), info_parts);
    if (!encoded_info) return failed("Can't read the encoded info file: nothing sent.");
    messages += info_message(job.fields, date_text(job.date), *encoded_info);
  }
  progress_text("Assembled " + std::to_string(parts) + " Split of the " + job.fields.file_name,
                kYellow);
  platform::textcolor(kLightCyan);
  for (int k = 1; k <= parts; ++k) {
    if (parts > 1) {
      bar(platform::cp437::kFullBlock, k * (740 / parts) / 10);
      platform::cputs("\r");
    }
    const std::string part = engine::part_file_name(job.parts_base, k, parts);
    std::snprintf(buf[console::kRowPartFile], console::kRowWidth, "%s", part.c_str());
    const auto bytes = read_file(part);
    if (!bytes) return failed("Can't read " + part + ": nothing sent.");
    messages += file_message(job.fields, k, parts, *bytes);
  }
  if (parts > 1) bar(platform::cp437::kFullBlock, kBarCells);
  return messages;
}

// The messages into the staging file, the part files given up, the staging
// file handed over. A part file goes only once its bytes are safe on disk.
void deliver(const Job& job, const std::string& messages, int parts) {
  if (!write_file(kStagingFile, "wb", messages)) {
    failed(std::string("Can't write ") + kStagingFile + ": nothing sent, the part files stay.");
    return;
  }
  for (int k = 1; k <= parts; ++k)
    platform::unlink(engine::part_file_name(job.parts_base, k, parts).c_str());
  if (!hand_over(console::hh)) {
    keep_staging_file(true);
    failed("Can't write " + import_file(console::hh) + ": the messages stay in " + kStagingFile +
           ".");
  }
}

}  // namespace

// A Ctrl-C is taken between the job's steps (it ends the program through
// uscita), never inside one, and no longer once the delivery has begun.
void send_file() {
  platform::take_interrupt();
  const Job job = job_from_menu();
  write_file(kLogFile, "a+b",
             log_record(job.fields.file_name, console::sigla, ctime_text(console::ttt)));
  platform::unlink(kStagingFile);
  if (!clean_work_dir()) {
    failed(std::string("Can't create the work directory ") + kWorkDir + ": nothing sent.");
    return;
  }
  const char* include = buf[console::kRowInclude];
  const auto text = *include ? read_file(include) : std::nullopt;
  const auto info_parts = make_info_file(job, text);
  if (!info_parts) return;
  platform::take_interrupt();
  const auto parts = encode_file_to_send(job);
  if (!parts) return;
  platform::take_interrupt();
  const auto messages = assemble(job, text, *info_parts, *parts);
  platform::take_interrupt();
  if (messages) deliver(job, *messages, *parts);
}

void split() {
  send_file();
  platform::sleep(2);
  console::uscita();
}

void reset() {
  sss = 0;
  keep_staging_file(false);
}

}  // namespace dispatch
