#include "engine/recovery.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "engine/checked_write.h"
#include "engine/code.h"
#include "engine/input.h"
#include "engine/isal.h"
#include "engine/name_lookup.h"
#include "engine/part_reader.h"
#include "engine/rebuild.h"
#include "engine/recovery_code.h"
#include "engine/run_state.h"
#include "engine/work_ahead.h"

namespace engine {

namespace {

// What threads are worth, counted as the code counts its byte products: a
// line to encode, and a recovery part file to read.
constexpr std::int64_t kLinesWork = 4096;
constexpr std::int64_t kPartWork = std::int64_t{1} << 21;

std::size_t block_size(const recovery_header& set) { return static_cast<std::size_t>(set.splitsize) * kLineBytes; }
long total_lines(long length) { return (length + kLineBytes - 1) / kLineBytes; }

// The original with every part filled up to a whole block of zero bytes.
// Not cleared where the file fills it: the bytes of a whole set.
using set_image = std::unique_ptr<unsigned char[]>;

bool read_image(int fd, const recovery_header& set, set_image& image) {
  const std::size_t size = block_size(set) * set.parts;
  const std::size_t wanted = static_cast<std::size_t>(set.length);
  image.reset(new unsigned char[size]);
  std::fill(image.get() + wanted, image.get() + size, 0);
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n = pread(fd, image.get() + got, wanted - got, static_cast<off_t>(got));
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The metafile's bytes as read_image gives them, without a copy: the file
// mapped privately over zero pages, so that the restored lines written into
// it stay this process's own. The metafile is this run's, locked, and at
// least as long as the set.
class mapped_image {
 public:
  bool map(int fd, const recovery_header& set) {
    struct stat info;
    const std::size_t length = static_cast<std::size_t>(set.length);
    if (fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < length) return false;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size_ = (block_size(set) * set.parts + page - 1) / page * page;
    void* zeros = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (zeros == MAP_FAILED) return false;
    data_ = static_cast<unsigned char*>(zeros);
    return mmap(zeros, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
  }
  unsigned char* get() const { return data_; }
  ~mapped_image() {
    if (data_) munmap(data_, size_);
  }

 private:
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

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

// The restored lines (global numbers) from the image into the metafile;
// lines side by side go back in one write. A failed write ends the program.
void write_back(std::FILE* meta, const unsigned char* image, std::size_t length, std::vector<long>& lines) {
  std::sort(lines.begin(), lines.end());
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j] == lines[j - 1] + 1) ++j;
    const std::size_t at = static_cast<std::size_t>(lines[i]) * kLineBytes;
    const std::size_t end = std::min(static_cast<std::size_t>(lines[j - 1] + 1) * kLineBytes, length);
    if (pwrite(fileno(meta), image + at, end - at, static_cast<off_t>(at)) != static_cast<ssize_t>(end - at))
      write_failed();
    i = j;
  }
}

}  // namespace

int recovery_count(int wanted, int parts) {
  const int limit = recovery_limit(parts);
  if (wanted <= limit) return wanted;
  print("Recovery limited to %d parts for %d parts.\n", limit, parts);
  return limit;
}

std::vector<std::string> make_recovery_parts(std::FILE* input, recovery_header set) {
  set_image image;
  if (!read_image(fileno(input), set, image)) return {};
  set.checksum = file_checksum(image.get(), static_cast<std::size_t>(set.length));
  const std::size_t size = block_size(set);
  std::vector<unsigned char> parity(size * set.count);
  const auto data = block_pointers(image.get(), size, set.parts);
  const auto out = block_pointers(parity.data(), size, set.count);
  erasure_code(set.parts, set.count).encode(static_cast<int>(size), data.data(), out.data());

  std::vector<std::string> texts(static_cast<std::size_t>(set.count));
  const std::int64_t work = std::int64_t{set.count} * set.splitsize * kLinesWork;
  in_slices(set.count, work, [&](int first, int count) {
    recovery_header part = set;
    char line[kLineBuffer];
    for (part.number = first + 1; part.number <= first + count; ++part.number) {
      std::string& text = texts[part.number - 1];
      text.reserve((part.splitsize + 2) * kDiskLine);
      format_recovery_header(line, part);
      put_framed(text, line);
      for (int k = 0; k < part.splitsize; ++k) {
        encode_data_line(line, out[part.number - 1] + k * kLineBytes, k);
        put_framed(text, line);
      }
      // The stop line names the file as the sender wrote it.
      const std::string name = recovery_file_name(part.hdrname.substr(0, part.hdrname.find('.')), part.number);
      format_recovery_stop(line, to_upper(name).c_str(), part.count);
      put_framed(text, line);
    }
  });
  return texts;
}

// One look at the directory, in name order: base.q01 onward, any case.
namespace {

recovery_parts_ahead* running = nullptr;  // the engine does one operation at a time

}  // namespace

recovery_parts_ahead::recovery_parts_ahead(std::FILE* input, const recovery_header& set)
    : texts_(std::async(work_threads > 0 ? std::launch::async : std::launch::deferred,
                        [input, set] { return make_recovery_parts(input, set); })) {
  running = this;
}

// The future of a thread waits for it as it goes; one of the caller's
// thread is dropped undone.
recovery_parts_ahead::~recovery_parts_ahead() {
  if (running == this) running = nullptr;
}

void recovery_parts_ahead::wait_running() {
  if (!running || !running->texts_.valid()) return;
  if (running->texts_.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) running->texts_.wait();
}

void recovery_set::load(const std::string& dir, const std::string& base) {
  blocks_.clear();
  std::vector<std::string> names;
  for_each_entry(dir, [&](const char* name) {
    struct stat info;
    if (is_recovery_name(name, base) && stat((dir + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
      names.emplace_back(name);
    return false;
  });
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  // Without the code they are of no use: the set is decoded as without them.
  if (!names.empty() && !isal::loaded()) return;
  // Read on the work threads; taken in name order. The first readable
  // header sets what the others must agree on; a part that disagrees, or
  // repeats one already read, is passed over.
  std::vector<read_result> read(names.size());
  const int count = static_cast<int>(names.size());
  in_slices(count, count * kPartWork, [&](int first, int slice) {
    for (int i = first; i < first + slice; ++i) {
      unique_file file(std::fopen((dir + names[i]).c_str(), "rb"));
      if (file) read[i] = read_part(file.get());
    }
  });
  for (read_result& part : read) {
    if (!part.found || (present() && !header_.same_set(part.header))) continue;
    if (std::any_of(blocks_.begin(), blocks_.end(), [&](const block& b) { return b.number == part.header.number; }))
      continue;
    header_ = part.header;
    blocks_.push_back(std::move(part.lines));
  }
}

recovery_set::read_result recovery_set::read_part(std::FILE* file) {
  read_result result;
  part_line line;
  recovery_header& header = result.header;
  while (!result.found && read_part_line(file, line)) result.found = take_recovery_header(line.text, header);
  if (!result.found) return result;
  block& b = result.lines;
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
  return result;
}

bool recovery_set::fits(const decoded_set& set) const {
  return present() && set.parts == header_.parts && strcasecmp(set.filename.c_str(), header_.hdrname.c_str()) == 0 &&
         set.length == header_.length && set.splitsize == header_.splitsize &&
         (set.timestamp == 0 || set.timestamp == header_.timestamp);
}

long recovery_set::restore(std::FILE* meta, const std::string& meta_name, m_index& index) const {
  const recovery_header& set = header_;
  if (std::fflush(meta) != 0) write_failed();
  mapped_image image;
  {
    const int fd = open(meta_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool mapped = fd >= 0 && image.map(fd, set);
    if (fd >= 0) close(fd);
    if (!mapped) return 0;
  }
  const std::size_t size = block_size(set);
  const long lines = total_lines(set.length);
  const int count = set.count;
  // The code reads only the recovery lines that are here.
  std::vector<unsigned char*> out(static_cast<std::size_t>(count), nullptr);
  for (const block& b : blocks_) out[b.number - 1] = const_cast<unsigned char*>(b.bytes.data());
  const auto data = block_pointers(image.get(), size, set.parts);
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
      for (auto& ptr : p)
        if (ptr) ptr += static_cast<std::size_t>(k) * kLineBytes;  // a recovery part that is not here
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
      file_checksum(image.get(), static_cast<std::size_t>(set.length)) != set.checksum) {
    // A line taken as good was not, or the recovery parts are of another file.
    print("\nThe lines restored do not give the original's checksum. Not used.\n");
    return 0;
  }
  write_back(meta, image.get(), static_cast<std::size_t>(set.length), restored);
  for (long g : restored) index.set_present(static_cast<std::uint32_t>(g));
  return static_cast<long>(restored.size());
}

}  // namespace engine
