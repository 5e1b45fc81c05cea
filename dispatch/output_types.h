// The output types (hh): which mailbox or terminal program gets the
// messages, and everything that goes with each one, from the picker's text
// to the file the send job hands the messages to.
#pragma once

#include <array>

namespace dispatch {

enum OutputType {
  kTsthost = 0,
  kTsthwin = 1,
  kFbb = 2,
  kWinFbb = 3,
  kTpk = 4,
  kNewQvxOk = 5,
  kAppendQvxOk = 6,
};

struct OutputTypeFacts {
  const char* tipo1;        // the output type picker's text
  const char* tipo;         // the menu's text
  const char* program;      // chosen at start when this lies in the current directory, or nullptr
  const char* import_file;  // where the messages go
  bool replaces;            // the staging file takes the import file's place instead of being appended
};

// Indexed by hh.
inline constexpr std::array<OutputTypeFacts, 7> kOutputTypes = {{
    {"TSTHOST 1.43 and Up", "Import in TSTHOST", "TSTHOST.EXE", "TSTHOST.IN", false},
    {"TSTHWIN 1.10 and Up", "Import in TSTHWIN", "TSTHWIN.EXE", "TSTHWIN.IN", false},
    {"FBB 5.15c and Up", "Import in FBB", "BINSERV.EXE", "MAIL.IN", false},
    {"WinFBB 7.0 and Up", "Import in WinFBB", "BINWFBB.EXE", "MAIL.IN", false},
    {"TPK 1.82 and Up", "Import in TPK", "TPK.EXE", "MAIL.IN", false},
    {"Text file: write new QVX.OK", "Write new QVX.OK", nullptr, "QVX.OK", true},
    {"Text file: append in QVX.OK", "Write in the QVX.OK", nullptr, "QVX.OK", false},
}};

// The facts of output type hh; nullptr for a value outside the table.
constexpr const OutputTypeFacts* output_type(int hh) {
  return hh >= 0 && hh < static_cast<int>(kOutputTypes.size()) ? &kOutputTypes[static_cast<std::size_t>(hh)]
                                                                : nullptr;
}

}  // namespace dispatch
