// Recovery parts of a set: made by the encoder (qorva --recovery N), used by
// the decoder to fill the lines that the parts lack. The set's lines are
// cut as the parts cut them; line k of every part forms one code word, to
// which line k of every recovery part adds one parity line. A lost part
// costs each code word one line, and N recovery parts restore any N lines
// of each code word: N whole parts, or lines lost anywhere, N per line
// number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/metafile.h"
#include "engine/recovery_format.h"

namespace engine {

// The recovery parts a set gets when `wanted` are asked for: at most what
// the code allows beside its parts (the cut is announced).
int recovery_count(int wanted, int parts);

// The text of the recovery parts of the set described by set (number and
// checksum not needed): the framed lines of each, CR LF ended, in order.
// Reads the original from the open file input; empty when it cannot.
std::vector<std::string> make_recovery_parts(std::FILE* input, recovery_header set);

// The recovery parts of a set worked out on a thread of their own (the
// encoder's, while it writes the parts; on the caller's thread, when it
// asks for them, with no work threads). The engine waits for it before it
// ends the program, so that no thread works on while it ends.
class recovery_parts_ahead {
 public:
  recovery_parts_ahead(std::FILE* input, const recovery_header& set);
  ~recovery_parts_ahead();
  recovery_parts_ahead(const recovery_parts_ahead&) = delete;
  recovery_parts_ahead& operator=(const recovery_parts_ahead&) = delete;
  // make_recovery_parts()'s result; once.
  std::vector<std::string> get() { return texts_.get(); }
  static void wait_running();

 private:
  std::future<std::vector<std::string>> texts_;
};

// What the decoder read of a set: what its headers agree on and the file
// time of its stop lines (0 when it found none).
struct decoded_set {
  int parts = 0;
  std::string filename;  // the header name, any case
  long length = 0;
  int splitsize = 0;
  std::uint32_t timestamp = 0;
};

// The recovery parts that lie beside a set's parts.
class recovery_set {
 public:
  // Reads DIR/BASE.q01 to BASE.qff (any letter case) as far as they exist,
  // repairing damaged lines as the decoder repairs a part's.
  void load(const std::string& dir, const std::string& base);
  bool present() const { return !blocks_.empty(); }
  // Their description of the set; only meaningful when present().
  const recovery_header& header() const { return header_; }
  // Whether they were made for the set the decoder read.
  bool fits(const decoded_set& set) const;

  // Restores what it can of the lines the index marks missing in the
  // metafile meta_name (open for writing as meta), writing them in their
  // place and marking them present. A file completed so must give the
  // original's checksum, or nothing is written. The number of lines restored.
  long restore(std::FILE* meta, const std::string& meta_name, m_index& index) const;

 private:
  struct block {
    int number = 0;  // of its recovery part, from 1
    std::vector<unsigned char> bytes;
    std::vector<bool> present;  // per line
  };
  struct read_result {
    bool found = false;  // a header was read
    recovery_header header;
    block lines;
  };
  static read_result read_part(std::FILE* file);

  recovery_header header_;
  std::vector<block> blocks_;
};

}  // namespace engine
