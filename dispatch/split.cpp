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

// A line of ours under whatever the engine said, and the job ends there.
void report(const std::string& text) {
  platform::textcolor(kLightRed);
  if (platform::wherex() != 1) platform::cputs("\r\n");
  platform::cputs("\a" + text + " Break.\r\n");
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

std::string part_name(const std::string& parts_base, int k, int parts) {
  return engine::part_file_name(parts_base, k, parts);
}

// Every part of an encoded file, in order; nullopt when one cannot be read.
std::optional<std::string> read_parts(const std::string& parts_base, int parts) {
  std::string all;
  for (int k = 1; k <= parts; ++k) {
    const auto bytes = read_file(part_name(parts_base, k, parts));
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

void log_job(const std::string& file_name) {
  write_file(kLogFile, "a+b",
             log_record(file_name, console::sigla, ctime_text(console::ttt)));
}

}  // namespace

void send_file() {
  const std::string file_name = console::ffblk.ff_name;
  const std::string engine_file = engine_name(buf[console::kRowFile]);
  const std::string parts_base = encoder_base(engine_file);
  const int tip = console::first_word(buf[console::kRowDestination]) == "SP" ? 2 : 1;
  const Fields fields{buf[console::kRowDestination], console::sigla, file_name,
                      buf[console::kRowLabel],      buf[console::kRowCategory],
                      buf[console::kRowComputer],   console::versione};
  const std::string info_name = info_base_name(base_name(file_name), parts_base) + ".INF";
  const std::int64_t date = t_value(console::ffblk.ff_fdate, console::ffblk.ff_ftime);

  log_job(file_name);
  platform::unlink(kStagingFile);
  if (!clean_work_dir())
    return report(std::string("Can't create the work directory ") + kWorkDir +
                  ": nothing sent.");

  const char* include = buf[console::kRowInclude];
  const std::optional<std::string> text =
      *include ? read_file(include) : std::nullopt;
  const std::string info_path = std::string(kWorkDir) + "\\" + info_name;
  if (!write_file(info_path, "wb", info_file(fields, text, date)))
    return report("Can't write the info file " + info_name + ": nothing sent.");
  const std::string info_base = encoder_base(info_name);
  const auto info_parts = encode(engine_name(info_path), kInfoSplitSize);
  if (!info_parts) return report("The info file " + info_name + " was not encoded: nothing sent.");

  platform::_setcursortype(platform::kCursorHidden);
  progress_text("Encoding " + file_name + " in Split", kLightRed);
  platform::textcolor(kLightGreen);
  const auto encoded = encode(engine_file, std::to_string(console::bytes));
  sss = encoded.value_or(0);
  if (!encoded) return report(file_name + " was not encoded: nothing sent.");
  bar(platform::cp437::kDarkShade, kBarCells);
  platform::sleep(1);

  // The messages, assembled in full before any part file is given up.
  const int parts = *encoded;
  std::string staging;
  if (text) staging += text_message(fields, *text);
  if (tip == 1) {
    const auto encoded_info = read_parts(info_base, *info_parts);
    if (!encoded_info) return report("Can't read the encoded info file: nothing sent.");
    staging += info_message(fields, date_text(date), *encoded_info);
  }
  progress_text("Assembled " + std::to_string(parts) + " Split of the " + file_name,
                kYellow);
  platform::textcolor(kLightCyan);
  for (int k = 1; k <= parts; ++k) {
    if (parts > 1) {
      bar(platform::cp437::kFullBlock, k * (740 / parts) / 10);
      platform::cputs("\r");
    }
    const std::string part = part_name(parts_base, k, parts);
    std::snprintf(buf[console::kRowPartFile], console::kRowWidth, "%s", part.c_str());
    const auto bytes = read_file(part);
    if (!bytes) return report("Can't read " + part + ": nothing sent.");
    staging += file_message(fields, k, parts, *bytes);
  }
  if (parts > 1) bar(platform::cp437::kFullBlock, kBarCells);

  if (!write_file(kStagingFile, "wb", staging))
    return report(std::string("Can't write ") + kStagingFile +
                  ": nothing sent, the part files stay.");
  for (int k = 1; k <= parts; ++k) platform::unlink(part_name(parts_base, k, parts).c_str());

  if (!hand_over(console::hh)) {
    keep_staging_file(true);
    report(std::string("Can't write ") + import_file(console::hh) + ": the messages stay in " +
           kStagingFile + ".");
  }
}

void split() {
  send_file();
  platform::sleep(2);
  console::uscita();
}

}  // namespace dispatch
