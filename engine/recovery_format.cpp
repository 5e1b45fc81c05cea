#include "engine/recovery_format.h"

#include <cstdio>
#include <cstring>

#include "engine/code.h"
#include "engine/isal.h"
#include "engine/line_check.h"
#include "engine/rebuild.h"

namespace engine {

namespace {

constexpr const char* kHeaderLayout = " rcv_qv. %03d/%03d %-12s %07ld %03X %02X %08lX %08lX";
constexpr int kHeaderFields = 8;
constexpr int kCheckedChars = kLastCovered;  // up to the check character

void add_checks(char* line) {
  mcrc(line, 1);
  add_crc2(line);
}

}  // namespace

bool recovery_header::same_set(const recovery_header& other) const {
  return count == other.count && hdrname == other.hdrname && length == other.length &&
         splitsize == other.splitsize && parts == other.parts && timestamp == other.timestamp &&
         checksum == other.checksum;
}

void format_recovery_header(char* line, const recovery_header& h) {
  std::snprintf(line, kLineBuffer, kHeaderLayout, h.number, h.count, h.hdrname.c_str(), h.length,
                static_cast<unsigned>(h.splitsize), static_cast<unsigned>(h.parts),
                static_cast<unsigned long>(h.timestamp), static_cast<unsigned long>(h.checksum));
  std::snprintf(line + kMarkerPos, kLineBuffer - kMarkerPos, "%s%c", kMarker.data(), kExtended);
  add_checks(line);
}

void format_recovery_stop(char* line, const char* file_name, int count) {
  std::memset(line, ' ', kMarkerPos);
  std::snprintf(line + kMarkerPos, kLineBuffer - kMarkerPos, "%s%c", kMarker.data(), kExtended);
  char text[kLineBuffer];
  const int n = std::snprintf(text, sizeof text, "%s. (%s/%02X)", kRecoveryStop.data(), file_name,
                              static_cast<unsigned>(count));
  std::memcpy(line, text, static_cast<std::size_t>(std::min(n, kMarkerPos)));
  add_checks(line);
}

bool is_recovery_header(const char* line) { return std::strncmp(line, kRecoveryStart.data(), kRecoveryStart.size()) == 0; }
bool is_recovery_stop(const char* line) { return std::strncmp(line, kRecoveryStop.data(), kRecoveryStop.size()) == 0; }

bool read_recovery_header(const char* line, recovery_header& h) {
  return is_recovery_header(line) && frame_line_holds(line) && parse_recovery_header(line, h);
}

bool parse_recovery_header(const char* line, recovery_header& h) {
  if (!is_recovery_header(line)) return false;
  char name[kHeaderNameWidth + 1];
  unsigned splitsize = 0, parts = 0;
  unsigned long timestamp = 0, checksum = 0;
  if (std::sscanf(line, " rcv_qv. %d/%d %12s %ld %x %x %8lx %8lx", &h.number, &h.count, name, &h.length,
                  &splitsize, &parts, &timestamp, &checksum) != kHeaderFields)
    return false;
  h.hdrname = name;
  h.splitsize = static_cast<int>(splitsize);
  h.parts = static_cast<int>(parts);
  h.timestamp = static_cast<std::uint32_t>(timestamp);
  h.checksum = static_cast<std::uint32_t>(checksum);
  if (h.count < 1 || h.number < 1 || h.number > h.count || h.parts < 1 ||
      h.count > recovery_limit(h.parts) || h.splitsize < 1 || h.splitsize > kMaxLines || h.length < 1 ||
      h.length > kMaxFileLength ||
      (h.length + kLineBytes - 1) / kLineBytes > static_cast<long>(h.parts) * h.splitsize ||
      (h.length + kLineBytes - 1) / kLineBytes <= static_cast<long>(h.parts - 1) * h.splitsize)
    return false;
  // Only the canonical form: a line that merely reads alike is not taken.
  char canonical[kLineBuffer];
  format_recovery_header(canonical, h);
  return std::memcmp(canonical, line, kCheckedChars + 1) == 0;
}

bool take_recovery_header(char* line, recovery_header& header) {
  if (read_recovery_header(line, header)) return true;
  if (!is_recovery_header(line) && !std::strstr(line, kMarkerStart.data())) return false;
  const auto is_header = [](const char* repaired) {
    recovery_header fields;
    return parse_recovery_header(repaired, fields);
  };
  return rebuild_line(line, kRebuildHeader, is_header) == repair_result::one && parse_recovery_header(line, header);
}

std::string recovery_file_name(std::string_view base, int number) {
  char ext[8];
  std::snprintf(ext, sizeof ext, ".q%02x", static_cast<unsigned>(number));
  return std::string(base) + ext;
}

std::uint32_t file_checksum(const unsigned char* bytes, std::size_t length) {
  return isal::crc32_gzip_refl(0, bytes, length);
}

}  // namespace engine
