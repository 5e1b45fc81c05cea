// The two text files that travel beside the parts: the error report a
// receiver sends back (NAME.err) and the correction files that answer it
// (NAME.cor, then NAME.c01 ... NAME.cff). Each stands between a
// " go_text." and a " stop_text." line, begins with its title and carries
// a checksum line over its title through the line that ends its body.
#pragma once

#include <string>
#include <string_view>

#include "engine/checksum_line.h"

namespace engine {

constexpr std::string_view kTextStart = " go_text.";
constexpr std::string_view kTextStop = " stop_text.";

constexpr std::string_view kReportTitle = "QORVA error report:";
constexpr std::string_view kCorrectionTitle = "QORVA correction:";
// Where a title is looked for, the first line that begins with this is it.
constexpr std::string_view kTitleWord = "QORVA ";
static_assert(kReportTitle.starts_with(kTitleWord) && kCorrectionTitle.starts_with(kTitleWord));

// The lines that end an error report's list and a correction file's body.
inline constexpr char kReportEnd[] = "00\n";
inline constexpr char kCorrectionEnd[] = " P00:\n";

// What their checksums cover: from the title through the end line.
constexpr checksum_span kReportChecksum{"QORVA error", kReportEnd};
constexpr checksum_span kCorrectionChecksum{"QORVA corr", kCorrectionEnd};
static_assert(kReportTitle.starts_with(kReportChecksum.from));
static_assert(kCorrectionTitle.starts_with(kCorrectionChecksum.from));

// The line either begins with: " go_text." and the file's name in upper
// case, with its line end.
std::string text_file_start(std::string_view name);

// What follows the end line in both: the checksum line's placeholder, the
// stop line and the end text when one is set, each with its line end.
std::string text_file_ending();

constexpr int kLastContinuation = 0xFF;  // the number of a set's last correction file, NAME.cff

// The name of correction file `number` of a set: NAME.cor for 0, else
// NAME.c01 ... NAME.cff.
std::string correction_file_name(std::string_view base, int number);

}  // namespace engine
