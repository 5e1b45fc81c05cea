#include "engine/recovery.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstring>

#include "engine/code.h"
#include "engine/files.h"
#include "engine/part_reader.h"
#include "engine/rebuild.h"
#include "engine/recovery_code.h"
#include "engine/state.h"

namespace engine {

namespace {

std::size_t block_size(const recovery_header& set) { return static_cast<std::size_t>(set.splitsize) * kLineBytes; }
long total_lines(long length) { return (length + kLineBytes - 1) / kLineBytes; }

// The original with every part filled up to a whole block of zero bytes.
bool read_image(int fd, const recovery_header& set, std::vector<unsigned char>& image) {
  image.assign(block_size(set) * set.parts, 0);
  std::size_t got = 0;
  const std::size_t wanted = static_cast<std::size_t>(set.length);
  while (got < wanted) {
    const ssize_t n = pread(fd, image.data() + got, wanted - got, static_cast<off_t>(got));
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<unsigned char*> block_pointers(unsigned char* first, std::size_t size, int count) {
  std::vector<unsigned char*> blocks(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) blocks[i] = first + size * i;
  return blocks;
}

void put_framed(std::string& text, char* line) {
  text.append(line, kLineChars);
  text.append(kLineEnd);
}

// The lines of one code word that are lost, and the recovery lines that
// stand in for them.
struct erasures {
  std::vector<int> lost, used;
  bool operator==(const erasures&) const = default;
};

bool is_recovery_name(const std::string& name, const std::string& base) {
  const std::string first = recovery_file_name(base, 1);
  return name.size() == first.size() && strncasecmp(name.c_str(), first.c_str(), base.size() + 2) == 0 &&
         std::isxdigit(static_cast<unsigned char>(name[name.size() - 2])) &&
         std::isxdigit(static_cast<unsigned char>(name.back()));
}

}  // namespace

int recovery_count(int wanted, int parts) {
  const int limit = recovery_limit(parts);
  if (wanted <= limit) return wanted;
  print("Recovery limited to %d parts for %d parts.\n", limit, parts);
  return limit;
}

std::vector<std::string> make_recovery_parts(std::FILE* input, recovery_header set) {
  std::vector<unsigned char> image;
  if (!read_image(fileno(input), set, image)) return {};
  set.checksum = file_checksum(image.data(), static_cast<std::size_t>(set.length));
  const std::size_t size = block_size(set);
  std::vector<unsigned char> parity(size * set.count);
  const auto data = block_pointers(image.data(), size, set.parts);
  const auto out = block_pointers(parity.data(), size, set.count);
  erasure_code(set.parts, set.count).encode(static_cast<int>(size), data.data(), out.data());

  std::vector<std::string> texts(static_cast<std::size_t>(set.count));
  char line[kLineBuffer];
  for (set.number = 1; set.number <= set.count; ++set.number) {
    std::string& text = texts[set.number - 1];
    text.reserve((set.splitsize + 2) * kDiskLine);
    format_recovery_header(line, set);
    put_framed(text, line);
    for (int k = 0; k < set.splitsize; ++k) {
      encode_data_line(line, out[set.number - 1] + k * kLineBytes, k);
      put_framed(text, line);
    }
    // The stop line names the file as the sender wrote it.
    std::string name = recovery_file_name(std::string(set.hdrname.substr(0, set.hdrname.find('.'))), set.number);
    format_recovery_stop(line, to_upper(name).c_str(), set.count);
    put_framed(text, line);
  }
  return texts;
}

// One look at the directory, in name order: base.q01 onward, any case.
void recovery_set::load(const std::string& dir, const std::string& base) {
  blocks_.clear();
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dir.empty() ? "." : dir, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    std::error_code kind;
    if (is_recovery_name(name, base) && it->is_regular_file(kind)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  for (const std::string& name : names) {
    unique_file file(std::fopen((dir + name).c_str(), "rb"));
    if (file) read_part(file.get());
  }
}

// The first readable header sets what the others must agree on; a part
// that disagrees, or repeats one already read, is passed over.
bool recovery_set::read_part(std::FILE* file) {
  part_line line;
  recovery_header header;
  bool found = false;
  while (!found && read_part_line(file, line)) found = take_recovery_header(line.text, header);
  if (!found || (present() && !header_.same_set(header))) return false;
  for (const block& b : blocks_)
    if (b.number == header.number) return false;
  header_ = header;
  block b;
  b.number = header.number;
  b.bytes.assign(block_size(header), 0);
  b.present.assign(static_cast<std::size_t>(header.splitsize), false);
  while (read_part_line(file, line)) {
    if (is_recovery_stop(line.text) || is_recovery_header(line.text) || is_header_line(line.text)) break;
    // Of repairs that cannot be told apart, the one whose number the part can hold.
    if (line.repair == repair_result::several) work_out_within(line, header.splitsize - 1);
    if (!line.ok && !line.rebuilt()) continue;
    if (line.number < 0 || line.number >= header.splitsize || b.present[line.number]) continue;
    std::memcpy(b.bytes.data() + static_cast<std::size_t>(line.number) * kLineBytes, line.bytes, kLineBytes);
    b.present[line.number] = true;
  }
  blocks_.push_back(std::move(b));
  return true;
}

bool recovery_set::fits(const decoded_set& set) const {
  return present() && set.parts == header_.parts && strcasecmp(set.filename.c_str(), header_.hdrname.c_str()) == 0 &&
         set.length == header_.length && set.splitsize == header_.splitsize &&
         (set.timestamp == 0 || set.timestamp == header_.timestamp);
}

long recovery_set::restore(std::FILE* meta, const std::string& meta_name, m_index& index) const {
  const recovery_header& set = header_;
  if (std::fflush(meta) != 0) write_failed();
  std::vector<unsigned char> image;
  {
    const int fd = open(meta_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool read = fd >= 0 && read_image(fd, set, image);
    if (fd >= 0) close(fd);
    if (!read) return 0;
  }
  const std::size_t size = block_size(set);
  const long lines = total_lines(set.length);
  const int count = set.count;
  std::vector<unsigned char> parity(size * count);
  for (const block& b : blocks_) std::copy(b.bytes.begin(), b.bytes.end(), parity.begin() + size * (b.number - 1));
  const auto data = block_pointers(image.data(), size, set.parts);
  const auto out = block_pointers(parity.data(), size, count);
  const erasure_code code(set.parts, count);

  auto global = [&](int part, int k) { return static_cast<long>(part) * set.splitsize + k; };
  auto lost_at = [&](int k) {
    erasures e;
    for (int part = 0; part < set.parts; ++part)
      if (global(part, k) < lines && index.missing(static_cast<std::uint32_t>(global(part, k)))) e.lost.push_back(part);
    for (const block& b : blocks_)
      if (e.used.size() < e.lost.size() && b.present[k]) e.used.push_back(b.number - 1);
    if (e.used.size() < e.lost.size()) e.lost.clear(), e.used.clear();  // beyond what is here
    return e;
  };

  // Code words side by side with the same losses are restored in one go.
  std::vector<long> restored;
  for (int k = 0; k < set.splitsize;) {
    const erasures e = lost_at(k);
    int end = k + 1;
    while (end < set.splitsize && lost_at(end) == e) ++end;
    if (!e.lost.empty()) {
      std::vector<unsigned char*> d(data), p(out);
      for (auto& ptr : d) ptr += static_cast<std::size_t>(k) * kLineBytes;
      for (auto& ptr : p) ptr += static_cast<std::size_t>(k) * kLineBytes;
      code.restore((end - k) * kLineBytes, e.lost, e.used, d.data(), p.data());
      for (int line = k; line < end; ++line)
        for (int part : e.lost) restored.push_back(global(part, line));
    }
    k = end;
  }
  if (restored.empty()) return 0;
  long missing = 0;
  for (long g = 0; g < lines; ++g) missing += index.missing(static_cast<std::uint32_t>(g));
  if (static_cast<long>(restored.size()) == missing &&
      file_checksum(image.data(), static_cast<std::size_t>(set.length)) != set.checksum) {
    // A line taken as good was not, or the recovery parts are of another file.
    print("\nThe lines restored do not give the original's checksum. Not used.\n");
    return 0;
  }
  for (long g : restored) {
    const std::size_t at = static_cast<std::size_t>(g) * kLineBytes;
    const std::size_t length = std::min<std::size_t>(kLineBytes, static_cast<std::size_t>(set.length) - at);
    if (pwrite(fileno(meta), image.data() + at, length, static_cast<off_t>(at)) != static_cast<ssize_t>(length))
      write_failed();
    index.set_present(static_cast<std::uint32_t>(g));
  }
  return static_cast<long>(restored.size());
}

}  // namespace engine
