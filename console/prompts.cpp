#include "console/prompts.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "common/words.h"
#include "console/browser.h"
#include "console/menu_state.h"
#include "console/settings.h"
#include "console/window.h"
#include "dispatch/workfiles.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace console {
namespace {

constexpr std::size_t kCallsignMin = 3;
constexpr std::size_t kCallsignMax = 6;
constexpr std::size_t kParteWidth = 5;  // the recipient's letters that tell SYSOP
constexpr long kFreeMargin = 20000;     // bytes beyond twice the file's size
constexpr char kPrivate[] = "_PRIVAT_";
constexpr char kRefused[] = "\a\a";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A destination's three words; those missing are empty.
struct Words {
  std::string kind, recipient, route;
};

Words split_words(std::string_view text) {
  std::vector<std::string> found = common::words(text, 3);
  found.resize(3);
  return {found[0], found[1], found[2]};
}

void drop_file(const char* message) {
  platform::write_stdout(message);
  platform::sleep(2);
  buf[kRowFile][0] = '\0';
}

// 3 to 6 characters with a digit in the second or third place.
bool callsign_valid(std::string_view answer) {
  return answer.size() >= kCallsignMin && answer.size() <= kCallsignMax &&
         (is_digit(answer[1]) || is_digit(answer[2]));
}

// What a destination answer makes of the destination (nullopt when it is
// refused), and whether it makes the file private (kind SP, whatever the
// outcome).
struct DestinationAnswer {
  std::optional<std::string> destination;
  bool privat;
};

DestinationAnswer destination_from(std::string_view answer) {
  const Words w = split_words(answer);
  const std::string parte = w.recipient.substr(0, kParteWidth);
  std::string recipient = w.recipient;
  const bool privat = w.kind == "SP";
  if (w.kind == "SB" && !recipient.empty() && recipient.front() != 'Q') recipient = "Q" + recipient;
  if (!recipient.empty() && recipient.front() != 'Q' && parte == "SYSOP") recipient = "Q" + recipient;
  // An empty recipient is refused before any "Q" could stand in for it.
  if (w.recipient.empty() || (w.kind != "SP" && w.kind != "SB")) return {std::nullopt, privat};
  std::string destination = w.kind + " " + recipient + " " + w.route;
  if (destination.size() >= kRowWidth) return {std::nullopt, privat};
  return {destination, privat};
}

}  // namespace

bool room_for(long size, long long free_bytes) { return 2LL * size + kFreeMargin <= free_bytes; }

void callsign_prompt() {
  for (;;) {
    load_settings();
    input(" Insert Callsign ", sigla, "\r\n OLD Callsign:", "NEW Callsign: ", 10, 10, 50, 17, 11, 4, 14);
    if (callsign_valid(stringa)) break;
    platform::write_stdout(kRefused);
  }
  copy_row(sigla, stringa);
  save_settings_or_exit();
}

void destination_prompt() {
  // One row more than the three the texts need, so the example stays in sight.
  input(" Insert Destination ", buf[kRowDestination],
        "example  SB QSPLIT @ITA , SP QQ0QQQ @QQ0QQQ , ...\r\n\n OLD Destination:", "NEW Destination: ", 10,
        9, 70, 14, 11, 4, 14);
  const DestinationAnswer answer = destination_from(stringa);
  if (answer.privat) copy_row(buf[kRowCategory], kPrivate);
  if (!answer.destination) {
    platform::write_stdout(kRefused);
    return;
  }
  copy_row(buf[kRowDestination], *answer.destination);
}

void file_choice() {
  using namespace platform;
  if (winFILES() == -1) {
    buf[kRowFile][0] = '\0';
    return;
  }
  copy_row(buf[kRowFile], cp437::upper(common::first_word(fileSCELTO)));
  // The part count and the job work there: say now why no count comes.
  std::string why;
  const bool usable = dispatch::WorkDir::make(&why).has_value();
  dispatch::remove_work_dir();
  if (!usable) {
    drop_file((why + ": no file can be sent.\n").c_str());
    return;
  }
  if (findfirst(buf[kRowFile], &ffblk, attr::kSearchAll) != 0) return;
  lung = file_long = ffblk.ff_fsize;
  drive = getdisk();
  getdfree(drive + 1, &freeD);
  if (freeD.df_sclus == kDfreeFailed) {
    drop_file("Error in the drive\n");
    return;
  }
  avail = static_cast<long long>(freeD.df_avail) * freeD.df_bsec * freeD.df_sclus;
  if (!room_for(lung, avail)) drop_file("Error in the drive: not free bytes");
}

}  // namespace console
