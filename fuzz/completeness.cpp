/*
 * Plants a recognisable pattern over each line a metafile lists as missing, then looks for it in
 * the finished file. mark_missing_lines has to run before the engine, since it records the output
 * name, length and line numbers that expect_complete_on_success needs afterwards. Both work the
 * pattern out from line number and file length, so the planted bytes are not stored.
 */
#include "completeness.h"

#include <cstdio>
#include <memory>

#include "engine/engine.h"
#include "engine/format.h"
#include "engine/metafile.h"
#include "engine/received_name.h"
#include "support.h"

namespace fuzz {
namespace {

// Differs per line, so a single crafted correction line cannot restore it
// everywhere.
std::string pattern_of(std::uint32_t line) {
  std::string text = "missing line " + std::to_string(line) + " ";
  std::string pattern;
  while (pattern.size() < static_cast<std::size_t>(engine::kLineBytes)) pattern += text;
  return pattern.substr(0, engine::kLineBytes);
}

std::string expected_bytes(std::uint32_t line, std::uint32_t length) {
  const std::size_t at = static_cast<std::size_t>(line) * engine::kLineBytes;
  return pattern_of(line).substr(0, std::min<std::size_t>(engine::kLineBytes, length - at));
}

}  // namespace

MissingLines mark_missing_lines(const std::string& metafile) {
  MissingLines missing;
  auto index = std::make_unique<engine::m_index>();
  std::FILE* file = std::fopen(metafile.c_str(), "r+b");
  if (!file) return missing;
  missing.readable = engine::read_index(file, *index) == 0;
  if (missing.readable) {
    missing.output = engine::received_file_name(index->filename);
    missing.length = index->length;
    // The 64-bit product keeps a length near 4 GiB from wrapping the offset and looping forever.
    for (std::uint32_t line = 0; static_cast<std::uint64_t>(line) * engine::kLineBytes < index->length; ++line) {
      if (!index->missing(line)) continue;
      missing.lines.push_back(line);
      const std::string bytes = expected_bytes(line, index->length);
      std::fseek(file, static_cast<long>(line) * engine::kLineBytes, SEEK_SET);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
  }
  std::fclose(file);
  return missing;
}

void expect_complete_on_success(const MissingLines& missing, bool ok) {
  if (!ok) return;
  if (!missing.readable) fail("success reported for a metafile without sound index info");
  const std::string file = read_file(missing.output);
  if (file.size() != missing.length) fail("success reported for a file of another length than its index info's");
  for (std::uint32_t line : missing.lines) {
    const std::string bytes = expected_bytes(line, missing.length);
    // The length check above keeps this offset inside the file; past the end, compare would throw.
    if (file.compare(static_cast<std::size_t>(line) * engine::kLineBytes, bytes.size(), bytes) == 0)
      fail("success reported although line " + std::to_string(line) + " never came");
  }
}

}  // namespace fuzz
