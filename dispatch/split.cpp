#include "dispatch/split.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/words.h"
#include "dispatch/append.h"
#include "dispatch/chosen_file.h"
#include "dispatch/engine_args.h"
#include "dispatch/file_date.h"
#include "dispatch/file_io.h"
#include "dispatch/handover.h"
#include "dispatch/mailbox.h"
#include "dispatch/names.h"
#include "dispatch/partcount.h"
#include "dispatch/workfiles.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/recovery_format.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace dispatch {
namespace {

using platform::color::kLightCyan, platform::color::kLightGreen, platform::color::kLightRed, platform::color::kYellow;
constexpr int kTextRow = 11;  // of the menu's interior; the scale and the bar follow
constexpr char kScale[] =
    "0%                                  50%                               100%";
constexpr std::uint16_t kInfoSplitSize = 36000;
constexpr char kLogFile[] = "QVX.LOG";

// A line of ours under whatever the engine said or the progress bar shows;
// the job ends there.
std::nullopt_t failed(const std::string& text) {
  platform::textcolor(kLightRed);
  const bool row_taken = platform::wherex() != 1 ||
                         platform::cell(platform::cursor_screen_x(), platform::cursor_screen_y()).ch != ' ';
  if (row_taken) platform::cputs("\r\n");
  platform::cputs("\a" + text + " Break.\r\n");
  return std::nullopt;
}

// Encodes a file of the current directory (its name as the engine takes
// it) at a split size: the number of parts, or nullopt when the encoder did
// not finish.
std::optional<int> encode(const std::string& engine_file, std::uint16_t split_size, int recovery = 0) {
  engine::EncodeRequest request = encode_request(engine_file, split_size);
  request.recovery_parts = recovery;
  const engine::EncodeResult result = engine::run(request);
  if (!result.ok || result.code < 1) return std::nullopt;
  return result.code;
}

// Every part of an encoded file of the current directory, in order;
// nullopt when one cannot be read.
std::optional<std::string> read_parts(const std::string& parts_base, int parts) {
  std::string all;
  for (int k = 1; k <= parts; ++k) {
    const auto bytes = read_all(std::fopen(engine::part_file_name(parts_base, k, parts).c_str(), "rb"));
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

// The encoded info file: its parts' base name and number.
struct EncodedInfo {
  std::string base;
  int parts;
};

// The job with what it derives from the menu's values.
struct Plan {
  const Job& job;
  bool sends_info;         // the info file goes first: not for the destination's kind "SP"
  ChosenFile file;         // the file to send, as the engine gets it
  std::string parts_base;  // the base name of its part files
  std::int64_t date;       // the file's T value
};

std::optional<Plan> make_plan(const Job& job) {
  auto file = find_chosen_file(job.file);
  if (!file) return failed("Can't find " + job.file + ": nothing sent.");
  std::string parts_base = encoder_base(file->engine_name);
  return Plan{job, common::first_word(job.fields.destination) != "SP", std::move(*file),
              std::move(parts_base), t_value(job.file_date, job.file_time)};
}

bool single_part(const std::string& engine_file, std::uint16_t split_size) {
  return count_parts(engine_file, split_size) == 1;
}

// The info file, named with the rotated name (ROGRAMP.INF) unless that is
// the name of the file to send itself (A.INF), or its part files would take
// the names of the file's own: same base name, and both a single part or
// both several. Its name, or nullopt.
std::optional<std::string> make_info_file(const Plan& plan, const std::optional<std::string>& text) {
  const Fields& fields = plan.job.fields;
  const std::string fallback = fallback_info_base(plan.parts_base) + ".INF";
  std::string name = rotated_name(base_name(fields.file_name)) + ".INF";
  if (name == plan.file.engine_name) name = fallback;
  if (!write_new(name, info_file(fields, text, plan.date)))
    return failed("Can't write the info file " + name + ": nothing sent.");
  if (name != fallback && encoder_base(name) == plan.parts_base &&
      single_part(name, kInfoSplitSize) == single_part(plan.file.engine_name, plan.job.split_size)) {
    if (std::rename(name.c_str(), fallback.c_str()) != 0)
      return failed("Can't write the info file " + fallback + ": nothing sent.");
    name = fallback;
  }
  return name;
}

// The file to send encoded under its progress text: its number of parts.
std::optional<int> encode_file_to_send(const Plan& plan) {
  const std::string& name = plan.job.fields.file_name;
  platform::_setcursortype(platform::kCursorHidden);
  progress_text("Encoding " + name + " in Split", kLightRed);
  platform::textcolor(kLightGreen);
  const auto parts = encode(plan.file.engine_name, plan.job.split_size, plan.job.recovery);
  if (!parts) return failed(name + " was not encoded: nothing sent.");
  bar(platform::cp437::kDarkShade, engine::kProgressCells);
  platform::sleep(1);
  return parts;
}

// The recovery parts the encoder wrote for the job: as many as asked, as
// far as the set leaves room.
int recovery_sent(const Job& job, int parts) { return std::min(job.recovery, engine::recovery_limit(parts)); }

// Every message of the job, in order, under the assembly's progress bar.
std::optional<std::string> assemble(const Plan& plan, const std::optional<std::string>& text,
                                    const EncodedInfo& info, int parts, int recovery) {
  const Fields& fields = plan.job.fields;
  std::string messages;
  if (text) messages += text_message(fields, *text);
  if (plan.sends_info) {
    const auto encoded_info = read_parts(info.base, info.parts);
    if (!encoded_info) return failed("Can't read the encoded info file: nothing sent.");
    messages += info_message(fields, date_text(plan.date), *encoded_info);
  }
  progress_text("Assembled " + std::to_string(parts) + " Split of the " + fields.file_name, kYellow);
  platform::textcolor(kLightCyan);
  for (int k = 1; k <= parts; ++k) {
    if (parts > 1) {
      bar(platform::cp437::kFullBlock, engine::progress_cells(k, parts));
      platform::cputs("\r");
    }
    const std::string part = engine::part_file_name(plan.parts_base, k, parts);
    const auto bytes = read_all(std::fopen(part.c_str(), "rb"));
    if (!bytes) return failed("Can't read " + part + ": nothing sent.");
    messages += file_message(fields, k, parts, *bytes);
  }
  if (parts > 1) bar(platform::cp437::kFullBlock, engine::kProgressCells);
  for (int r = 1; r <= recovery; ++r) {
    const std::string name = engine::recovery_file_name(plan.parts_base, r);
    const auto bytes = read_all(std::fopen(name.c_str(), "rb"));
    if (!bytes) return failed("Can't read " + name + ": nothing sent.");
    messages += recovery_message(fields, r, recovery, *bytes);
  }
  return messages;
}

// Everything the engine does for the job, in the work directory, which is
// the current directory: the messages, or nullopt.
std::optional<std::string> encode_job(const Plan& plan, const std::optional<std::string>& text,
                                      EncodedInfo& info, int& recovery) {
  if (!link_chosen_file(plan.file))
    return failed(plan.job.fields.file_name + " is not a file to send: nothing sent.");
  const auto info_name = make_info_file(plan, text);
  if (!info_name) return std::nullopt;
  const auto info_parts = encode(*info_name, kInfoSplitSize);
  if (!info_parts) return failed("The info file " + *info_name + " was not encoded: nothing sent.");
  platform::take_interrupt();
  const auto parts = encode_file_to_send(plan);
  if (!parts) return std::nullopt;
  platform::take_interrupt();
  info = {encoder_base(*info_name), *info_parts};
  recovery = recovery_sent(plan.job, *parts);
  return assemble(plan, text, info, *parts, recovery);
}

// The encoded info file of a job that was sent stays beside the mailbox,
// where its name is free: a file of that name is never replaced.
void keep_encoded_info(const WorkDir& dir, const EncodedInfo& info) {
  for (int k = 1; k <= info.parts; ++k) {
    const std::string name = engine::part_file_name(info.base, k, info.parts);
    ::renameat2(dir.fd(), name.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
  }
}

// Messages the import file refused stay beside the mailbox in QVX_____.OK,
// where the operator finds them: the staging file moves there (which takes
// no room on a full disk), or is appended to the messages an earlier job
// left there.
bool keep_messages(const std::string& staging, std::string_view messages) {
  const auto kept = platform::host_path(kStagingFile);
  if (!kept) return false;
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, kept->c_str(), RENAME_NOREPLACE) == 0) return true;
  return errno == EEXIST && append_bytes(kStagingFile, messages) == Appended::done;
}

// The messages into the staging file, the staging file handed over; the
// log records only a job that was sent.
Sent deliver(const Job& job, const std::string& messages, int recovery) {
  const std::string staging = WorkDir::path_of(kStagingFile);
  if (!write_new(staging, messages)) {
    failed(std::string("Can't write ") + kStagingFile + ": nothing sent.");
    return Sent::no;
  }
  if (const Appended result = hand_over(job.output, staging, job.fbb_import); result != Appended::done) {
    const std::string why = why_not(result, import_file(job.output, job.fbb_import));
    if (!keep_messages(staging, messages)) {
      failed(why + ": nothing sent.");
      return Sent::no;
    }
    failed(why + ": the messages stay in " + kStagingFile + ".");
    return Sent::left_in_staging;
  }
  append_bytes(kLogFile, log_record(job.fields.file_name, job.fields.callsign, date_text(job.start_time),
                                    recovery));
  return Sent::yes;
}

}  // namespace

// A Ctrl-C is taken between the job's steps (it ends the program through
// the interrupt handler), never inside one, and no longer once the delivery
// has begun.
Sent split(const Job& job) {
  platform::take_interrupt();
  const auto plan = make_plan(job);
  if (!plan) return Sent::no;
  std::string why;
  const auto dir = WorkDir::make(&why);
  if (!dir) {
    failed(why + ": nothing sent.");
    return Sent::no;
  }
  const auto text = job.include.empty() ? std::nullopt : read_all(platform::fopen(job.include.c_str(), "rb"));
  std::optional<std::string> messages;
  EncodedInfo info{};
  int recovery = 0;  // recovery messages among them
  {
    const WorkDir::Inside inside(*dir);
    if (!inside.entered()) {
      failed(std::string("Can't enter the work directory ") + kWorkDir + ": nothing sent.");
      return Sent::no;
    }
    messages = encode_job(*plan, text, info, recovery);
  }
  platform::take_interrupt();
  if (!messages) return Sent::no;
  const Sent sent = deliver(job, *messages, recovery);
  if (sent == Sent::yes) keep_encoded_info(*dir, info);
  return sent;
}

void reset() { reset_work_files(); }

}  // namespace dispatch
