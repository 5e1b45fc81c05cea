// Recovery parts: erasure-code parity over the lines of a set, sent beside
// its parts so that a receiver fills lost parts and lines without asking
// back. A recovery part is QORVA text of the part layout (framed lines of
// 69 characters, data lines with their checks) under a header of its own,
// which no reader of parts takes for a part header:
//
//   " rcv_qv. RRR/NNN NAME.EXT     LLLLLLL SSS PP TTTTTTTT CCCCCCCC" marker
//
// RRR of NNN recovery parts (decimal); the set's header name, length
// (decimal), lines per part (hexadecimal), parts and file time; CCCCCCCC the
// CRC-32 of the original file, which a restored file must give. Data line k
// of recovery part r holds parity r over line k of every part; the stop
// line reads " rcv_end. (NAME.Q01/NN)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/format.h"

namespace engine {

constexpr std::string_view kRecoveryStart = " rcv_qv.";
constexpr std::string_view kRecoveryStop = " rcv_end";
// Parts and recovery parts together: the code works in GF(2^8), where a
// Cauchy matrix has at most 256 rows.
constexpr int kMaxCodeBlocks = 256;

// The most recovery parts a set of `parts` parts can have.
constexpr int recovery_limit(int parts) { return kMaxCodeBlocks - parts; }

struct recovery_header {
  int number = 0;  // of this recovery part, from 1
  int count = 0;   // recovery parts of the set
  std::string hdrname;  // NAME.EXT, as in the parts' headers
  long length = 0;
  int splitsize = 0;  // lines per part
  int parts = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t checksum = 0;  // CRC-32 of the original file

  bool same_set(const recovery_header& other) const;
  bool operator==(const recovery_header&) const = default;
};

// Fills line (kLineBuffer characters) with the header and its checks.
void format_recovery_header(char* line, const recovery_header& header);
// The stop line of the recovery part file file_name (upper case).
void format_recovery_stop(char* line, const char* file_name, int count);

bool is_recovery_header(const char* line);
bool is_recovery_stop(const char* line);

// The fields of a received (trimmed) recovery header that is taken: its
// checks hold, and it is written exactly as format_recovery_header writes
// it. False otherwise.
bool read_recovery_header(const char* line, recovery_header& header);
// The same without the checks, for a repair that has passed them.
bool parse_recovery_header(const char* line, recovery_header& header);
// A received (trimmed) line taken as a recovery header as it stands, or
// repaired in place when exactly one repair makes it one.
bool take_recovery_header(char* line, recovery_header& header);

// name.q01 ... name.qff: ".q" and two hexadecimal digits meet no other file
// of a set (.qvl, .qmf, .pNN, .cNN, .cor, .err).
std::string recovery_file_name(std::string_view base, int number);

// CRC-32 (the one of zip and gzip) of bytes.
std::uint32_t file_checksum(const unsigned char* bytes, std::size_t length);

}  // namespace engine
