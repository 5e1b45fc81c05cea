#include "engine/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/code.h"
#include "engine/format.h"
#include "engine/jobs_ahead.h"
#include "engine/line_check.h"
#include "engine/line_reader.h"
#include "engine/rebuild.h"
#include "engine/received_name.h"
#include "engine/set_header.h"
#include "engine/text_files.h"
#include "engine/work_ahead.h"

namespace engine {
namespace {

// A framed line with one character lost, changed or doubled is still
// repairable; lines of other lengths cannot belong to a part.
constexpr std::size_t kShortestFramed = kLineChars - 1;
constexpr std::size_t kLongestFramed = kLineChars + 1;
constexpr std::size_t kLongestRead = kLineBuffer - 2;  // the line, "\n" and NUL fit the buffer

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}


// A line as the engine's line reader returns it, "\n" included, in a
// buffer the line checks and the rebuilder may work in.
struct read_line {
  char text[kLineBuffer + 1];
  std::string_view received;  // the line in the received text

  // The line as it stands now, repaired or not, without its "\n".
  std::string_view now() const { return std::string_view(text, std::strlen(text) - 1); }

  // False for a line too long to be read whole.
  bool take(std::string_view line) {
    if (line.size() > kLongestRead) return false;
    received = line;
    std::memset(text, 0, sizeof text);
    if (!line.empty()) std::memcpy(text, line.data(), line.size());
    trim_received_line(text);
    return true;
  }
};

std::string_view without_trailing_blanks(std::string_view line) {
  const std::size_t end = line.find_last_not_of(" \t");
  return line.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

bool framed_length(std::string_view line) {
  return line.size() >= kShortestFramed && line.size() <= kLongestFramed;
}

// A frame line of the given kind, as it came or once the rebuilder has
// repaired one fault. A repair is tried only on a line that carries the
// marker and fails its checks.
bool frame_line(read_line& line, int flag, bool (*is_kind)(const char*)) {
  // A line without the marker holds no check character.
  if (!std::strstr(line.text, kMarkerStart.data())) return false;
  read_line candidate = line;
  if (!take_frame_line(candidate.text, flag, is_kind)) return false;
  line = candidate;
  return true;
}

bool is_text_title(std::string_view line) {
  return starts_with(line, kReportTitle) || starts_with(line, kCorrectionTitle);
}

// Lines that begin another piece end the one being read. Asked of every
// line of a part: most begin with neither a blank nor a Q.
bool begins_piece(std::string_view line) {
  if (line.empty() || (line[0] != ' ' && line[0] != 'Q')) return false;
  return starts_with(line, kHeaderStart) || starts_with(line, kTextStart) || is_text_title(line) ||
         starts_with(line, kRecoveryStart);
}

// A header or stop line, one fault at most away: it begins as one, or
// carries the marker where one does.
bool may_be_frame_line(std::string_view line) {
  if (line[0] == ' ' && (starts_with(line, kHeaderStart) || starts_with(line, kStopStart))) return true;
  for (int at = kMarkerPos - 1; at <= kMarkerPos + 1; ++at)
    if (line[at] == kMarkerStart[0] && line[at + 1] == kMarkerStart[1]) return true;
  return false;
}

int last_line(const found_part& part) {
  return lines_in_part(part.part, part.parts, part.length, part.splitsize) - 1;
}

// Mailbox text: a data line holds no blank, and one fault gives it one at most.
bool is_plain_text(std::string_view line) {
  const void* blank = std::memchr(line.data(), ' ', line.size());
  if (!blank) return false;
  const std::size_t after = static_cast<std::size_t>(static_cast<const char*>(blank) - line.data()) + 1;
  return std::memchr(line.data() + after, ' ', line.size() - after) != nullptr;
}

void add_line(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

bool ends_at(std::string_view piece, const char* at) { return piece.data() + piece.size() == at; }

// Where reading goes on in a text: the line it begins with, and whether
// lines of a part that has not ended may come among those read from there.
struct reading_point {
  std::size_t at = 0;
  bool foreign = false;
  bool operator==(const reading_point&) const = default;
};

class capture_reader {
 public:
  capture_reader(std::string_view text, capture& found, reading_point from = {})
      : lines_(text.substr(from.at)), start_(from.at), found_(found), foreign_(from.foreign) {}

  // Goes on with the part the text read before ended in, if it did: call
  // first in a text.
  void go_on() {
    read_line header;
    const std::string cut = std::exchange(found_.cut_line, std::string());
    if (std::exchange(found_.last_part_open, false) && go_on_with(found_.parts.back(), cut, header))
      while (read_part(header)) {}
  }

  // The pieces that begin before end; one that runs on past it is read whole.
  void read_pieces(std::size_t end) {
    std::string_view line;
    while (where().at < end && lines_.next(line)) {
      if (is_text_title(line) || starts_with(line, kTextStart)) {
        read_text(line);
      } else if (starts_with(line, kRecoveryStart)) {
        read_recovery(line);
      } else if (framed_length(without_trailing_blanks(line)) || starts_with(line, kHeaderStart)) {
        read_line header;
        if (!header.take(line)) continue;
        if (frame_line(header, kRebuildHeader, is_canonical_header))
          while (read_part(header)) {}
        else
          note_stray_line(header);
        if (starts_with(line, kHeaderStart) && line.find(kMarkerStart) == std::string_view::npos)
          ++found_.stripped_headers;
      }
    }
  }

  reading_point where() const { return {start_ + lines_.at(), foreign_}; }

 private:
  // A header that the format can hold and whose name leaves a plain file
  // name; fills part's fields from it.
  static bool take_header(const char* header, found_part& part) {
    header_fields h;
    if (!read_complete_header(header, h)) return false;
    part.filename = to_lower(h.filename);
    part.base = received_base_name(part.filename);
    part.part = h.part;
    part.parts = h.parts;
    part.length = h.length;
    part.splitsize = h.splitsize;
    return !part.base.empty() && h.part >= 1 && h.part <= h.parts && h.parts <= kMaxParts &&
           set_numbers_hold(h.parts, h.length, h.splitsize);
  }

  // A line of the part file: the received line with its CR LF when the
  // text has them, joined to the piece before it where the two meet.
  void add_part_line(found_part& part, const read_line& frame) {
    const std::string_view now = frame.now();
    add_part_line(part, frame.received, now == frame.received ? nullptr : &now);
  }
  // changed: the line as it stands now, when it is not as it was received.
  void add_part_line(found_part& part, std::string_view received, const std::string_view* changed = nullptr) {
    std::string_view piece;
    if (!changed && lines_.ends_in_cr_lf(received)) {
      piece = std::string_view(received.data(), received.size() + kLineEnd.size());
    } else {
      if (found_.own_lines.empty()) found_.own_lines.emplace_back();
      std::string& own = found_.own_lines.back().emplace_back(changed ? *changed : received);
      own += kLineEnd;
      piece = own;
    }
    if (!part.text.empty() && lines_.holds(part.text.back()) && ends_at(part.text.back(), piece.data()))
      part.text.back() = std::string_view(part.text.back().data(), part.text.back().size() + piece.size());
    else
      part.text.push_back(piece);
  }

  // Reads the part that header begins, up to its stop line, the next piece
  // or the end of its message. Its data lines are taken as they come: the
  // decoder checks them, and lines_lost() counts them when a part arrived
  // twice. True when the part ended at the damaged header of another,
  // which header then holds.
  bool read_part(read_line& header) {
    found_part part;
    if (!take_header(header.text, part)) return false;
    // Begun inside a part that had not ended: either that part lost its
    // end, or two messages were written into one log line by line, and data
    // lines carry no part number. Until the other part's stop line has come,
    // the lines are this part's only when each carries the number of its
    // place (0, 1, 2 ...); else none is, and the loop brings them back.
    add_part_line(part, header);
    std::string_view line;
    // Part 1 may announce a long file name on the line after its header.
    if (part.part == 1 && header.text[kMarkerPos + 3] == '*' && lines_.next(line)) add_part_line(part, line);
    const bool next_part = read_lines(part, header, foreign_);
    found_.parts.push_back(std::move(part));
    return next_part;
  }

  // A part cut short by the end of the text before (a log rotated in the
  // middle of a message) goes on with the lines this text begins with, when
  // their numbers go on from its own; a line cut in two is joined.
  bool go_on_with(found_part& part, std::string_view cut, read_line& header) {
    if (join_cut_line(part, cut)) return read_lines(part, header, false);
    std::string_view line;
    if (!lines_.peek(line)) return false;
    int number = -1;
    if (!holds_as_data(line, number)) {
      lines_.next(line);
      if (!lines_.peek(line) || !holds_as_data(line, number)) return false;
    }
    return number > last_number(part) && read_lines(part, header, false);
  }

  // The text before ended inside a line: with the first line of this text
  // it may make a whole line of the part.
  bool join_cut_line(found_part& part, std::string_view cut) {
    std::string_view line;
    if (cut.empty() || !lines_.peek(line)) return false;
    std::string joined(cut);
    joined += line;
    int number;
    if (!holds_as_data(joined, number) || number <= last_number(part)) return false;
    lines_.next(line);
    const std::string_view whole = joined;
    add_part_line(part, whole, &whole);
    ++part.lines;
    return true;
  }

  static bool holds_as_data(std::string_view line, int& number) {
    read_line data;
    return data.take(without_trailing_blanks(line)) && data_line_holds(data.text, number);
  }

  // The number of the last line of a part's copy, -1 when it does not hold.
  static int last_number(const found_part& part) {
    if (part.text.empty()) return -1;
    std::string_view piece = part.text.back();
    piece.remove_suffix(kLineEnd.size());
    const std::size_t start = piece.rfind('\n');
    int number = -1;
    return holds_as_data(piece.substr(start == std::string_view::npos ? 0 : start + 1), number) ? number : -1;
  }

  // The data lines of part up to its stop line, the next piece or the end
  // of its message; true when the part ended at the damaged header of
  // another, which header then holds.
  bool read_lines(found_part& part, read_line& header, bool shared) {
    std::vector<std::pair<std::string_view, std::string_view>> held;  // received, kept
    auto settle = [&] {
      if (numbered_by_place(held))
        for (const auto& [received, kept] : held) add_data_line(part, received, kept);
      held.clear();
    };
    std::string_view line;
    bool next_part = false, stopped = false;
    std::string_view last_taken;
    while (lines_.peek(line) && !begins_piece(line)) {
      lines_.next(line);
      // A terminal or a mail client that pads lines adds what no framed
      // line has: the part file gets the line without it.
      const std::string_view kept = without_trailing_blanks(line);
      if (!framed_length(kept)) {
        if (is_plain_text(kept)) break;  // the message has ended
        continue;
      }
      if (may_be_frame_line(kept)) {
        read_line frame;
        frame.take(line);
        if (frame_line(frame, kRebuildStop, is_canonical_stop)) {
          const bool its_own = !shared || stop_line_of(frame.text, part);
          settle();
          shared = foreign_ = false;
          if (!its_own) continue;
          add_part_line(part, frame);
          read_stop_timestamp(frame.text, part.timestamp);
          stopped = true;
          break;
        }
        if (frame_line(frame, kRebuildHeader, is_canonical_header)) {
          header = frame;
          next_part = true;
          break;
        }
      }
      if (is_plain_text(kept)) break;
      if (shared)
        held.emplace_back(line, kept);
      else
        add_data_line(part, line, kept);
      last_taken = kept;
    }
    settle();
    const bool text_ended = !lines_.peek(line);
    const bool cut_by_header = next_part || (!text_ended && starts_with(line, kHeaderStart));
    if (!stopped && cut_by_header && !ends_with_its_last_line(part, last_taken)) foreign_ = true;
    found_.last_part_open = !stopped && !next_part && text_ended;
    return next_part;
  }

  void add_data_line(found_part& part, std::string_view received, std::string_view kept) {
    add_part_line(part, received, kept.size() == received.size() ? nullptr : &kept);
    ++part.lines;
  }

  // Whether every line that holds carries the number of its place.
  static bool numbered_by_place(const std::vector<std::pair<std::string_view, std::string_view>>& lines) {
    for (std::size_t place = 0; place < lines.size(); ++place) {
      read_line data;
      int number = -1;
      if (data.take(lines[place].second) && data_line_holds(data.text, number) &&
          number != static_cast<int>(place))
        return false;
    }
    return true;
  }

  // A line of a part outside every part: the data line of a part whose
  // header was not seen, which may go on among the next part's lines, or
  // the stop line that ends it.
  void note_stray_line(read_line& line) {
    int number;
    if (data_line_holds(line.text, number))
      foreign_ = true;
    else if (frame_line_holds(line.text) && is_stop_line(line.text))
      foreign_ = false;
  }

  // A part whose stop line alone was lost is over when its last line came.
  static bool ends_with_its_last_line(const found_part& part, std::string_view line) {
    read_line data;
    int number = -1;
    return data.take(line) && data_line_holds(data.text, number) && number == last_line(part);
  }

  // Whether a stop line names this part's file (" stop_qv. (NAME.P01/03)").
  static bool stop_line_of(const char* stop, const found_part& part) {
    const std::string name = " stop_qv. (" + to_upper(part_file_name(part.base, part.part, part.parts));
    return std::strncmp(stop, name.c_str(), name.size()) == 0 && (stop[name.size()] == '/' || stop[name.size()] == ')');
  }

  // From the " go_text." line or the title through the " stop_text." line.
  void read_text(std::string_view first) {
    found_text piece;
    std::string_view line = first;
    if (!is_text_title(line)) {
      add_line(piece.text, line);
      while (lines_.peek(line) && line.empty()) lines_.next(line);
      if (!lines_.peek(line) || !is_text_title(line)) return;
      lines_.next(line);
    }
    const bool report = starts_with(line, kReportTitle);
    piece.kind = report ? text_kind::error_report : text_kind::correction;
    char name[kHeaderNameWidth + 1] = "";
    const std::string title(line.substr((report ? kReportTitle : kCorrectionTitle).size()));
    if (std::sscanf(title.c_str(), "%12s", name) != 1) return;
    piece.base = received_base_name(to_lower(name));
    if (piece.base.empty()) return;

    text_checksum checksum(report ? kReportChecksum : kCorrectionChecksum);
    int part = 0;
    for (;;) {
      if (!line.empty()) {  // line ends doubled on the way
        add_line(piece.text, line);
        checksum.add_line(line);
        if (!report && starts_with(line, " P")) part = hex_after_prefix(line);
        if (!report && starts_with(line, " L") && part != 0) piece.labels.emplace_back(part, hex_after_prefix(line));
        if (line == kTextStop) break;
      }
      if (!lines_.peek(line) || begins_piece(line)) break;
      lines_.next(line);
    }
    piece.checksum_holds = checksum.holds();
    found_.texts.push_back(std::move(piece));
  }

  // A recovery part, from its header through its stop line, the next piece
  // or the end of its message. Its data lines are the decoder's to judge.
  void read_recovery(std::string_view first) {
    read_line header;
    found_recovery piece;
    if (!header.take(first) || !take_recovery_header(header.text, piece.header)) return;
    piece.base = received_base_name(to_lower(piece.header.hdrname));
    if (piece.base.empty()) return;
    add_line(piece.text, header.now());
    std::string_view line;
    while (lines_.peek(line) && !begins_piece(line)) {
      lines_.next(line);
      if (!framed_length(line)) {
        if (is_plain_text(line)) break;
        continue;
      }
      if (!starts_with(line, kRecoveryStop) && is_plain_text(line)) break;
      add_line(piece.text, line);
      if (starts_with(line, kRecoveryStop)) break;
    }
    found_.recovery.push_back(std::move(piece));
  }

  // The number after the first two characters (" P" or " L").
  static int hex_after_prefix(std::string_view line) { return get_hex(std::string(line.substr(2)).c_str()); }

  line_reader lines_;
  std::size_t start_;  // where lines_ begins in the text
  capture& found_;
  // Lines of a part that has not ended may come among those read now: a
  // part was cut short by a header, or data lines came outside any part.
  bool foreign_ = false;
};

// A large text is read in chunks of about this size, a few parts of the
// largest set: small enough that a thread that starts late takes fewer.
constexpr std::size_t kChunkBytes = 256 << 10;
// Besides the caller, a thread for every so many bytes of the text, up to
// kMostThreads in all: starting a program's first thread costs about what
// reading 400 KB does, each other 200 KB.
constexpr std::size_t kThreadBytes = 1 << 20;
constexpr std::size_t kMostThreads = 8;

// A chunk read ahead: what it holds, and where its reading ended.
struct chunk_read {
  capture found;
  reading_point end;
};

chunk_read read_chunk(std::string_view text, std::size_t start, std::size_t end) {
  chunk_read chunk;
  capture_reader reader(text, chunk.found, {start, false});
  reader.read_pieces(end);
  chunk.end = reader.where();
  return chunk;
}

// The start of the first part header line at or after from, past the
// text's first line; npos when there is none.
std::size_t header_line_from(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find(kHeaderStart, from); at != std::string_view::npos;
       at = text.find(kHeaderStart, at + 1))
    if (at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r')) return at;
  return std::string_view::npos;
}

// Where the chunks begin: the first at the text's start, each other at the
// first part header line from its even share of the text on. The text's
// end closes the last.
std::vector<std::size_t> chunk_starts(std::string_view text, int chunks) {
  std::vector<std::size_t> starts{0};
  for (int k = 1; k < chunks; ++k) {
    const std::size_t share = text.size() / static_cast<std::size_t>(chunks) * static_cast<std::size_t>(k);
    const std::size_t at = header_line_from(text, std::max(share, starts.back() + 1));
    if (at == std::string_view::npos) break;
    starts.push_back(at);
  }
  starts.push_back(text.size());
  return starts;
}

// Adds a chunk's pieces after those read before it, which ended where the
// chunk begins: no part was left open there.
void add_chunk(capture& found, capture& chunk) {
  std::move(chunk.parts.begin(), chunk.parts.end(), std::back_inserter(found.parts));
  std::move(chunk.texts.begin(), chunk.texts.end(), std::back_inserter(found.texts));
  std::move(chunk.recovery.begin(), chunk.recovery.end(), std::back_inserter(found.recovery));
  found.own_lines.splice(found.own_lines.end(), chunk.own_lines);
  found.stripped_headers += chunk.stripped_headers;
  found.last_part_open = chunk.last_part_open;
}

}  // namespace

void read_capture(std::string_view text, capture& found) {
  const std::size_t threads = work_threads > 0 ? std::min(kMostThreads - 1, text.size() / kThreadBytes) : 0;
  const std::size_t chunks = threads > 0 ? text.size() / kChunkBytes : 1;
  read_capture_in_chunks(text, found, static_cast<int>(chunks), static_cast<int>(threads));
}

int read_capture_in_chunks(std::string_view text, capture& found, int chunks, int threads) {
  const std::vector<std::size_t> starts = chunk_starts(text, chunks);
  const std::size_t count = starts.size() - 1;
  std::vector<chunk_read> reads(count);
  jobs_ahead ahead(1, count, std::min(threads, static_cast<int>(count) - 1),
                   [&](std::size_t k) { reads[k] = read_chunk(text, starts[k], starts[k + 1]); });
  capture_reader first(text, found);
  first.go_on();
  first.read_pieces(starts[1]);
  reading_point at = first.where();
  int taken = 0;
  for (std::size_t k = 1; k < count; ++k) {
    // Else the chunk is read from where the reading before it ended: no
    // thread had begun it, or it assumed what the text before it denies.
    if (at == reading_point{starts[k], false} && ahead.wait(k)) {
      add_chunk(found, reads[k].found);
      at = reads[k].end;
      ++taken;
    } else {
      capture_reader again(text, found, at);
      again.read_pieces(starts[k + 1]);
      at = again.where();
    }
  }
  const std::size_t end = text.find_last_of("\r\n");
  if (found.last_part_open && end != text.size() - 1) found.cut_line = text.substr(end == std::string_view::npos ? 0 : end + 1);
  return taken;
}

void move_pieces(capture& found, std::size_t first, std::string_view text, std::string_view moved) {
  for (std::size_t p = first; p < found.parts.size(); ++p)
    for (std::string_view& piece : found.parts[p].text)
      if (piece.data() >= text.data() && piece.data() < text.data() + text.size())
        piece = moved.substr(static_cast<std::size_t>(piece.data() - text.data()), piece.size());
}

bool capture::operator==(const capture& other) const {
  auto own_lines_of = [](const capture& found) {
    std::vector<std::string_view> lines;
    for (const std::deque<std::string>& block : found.own_lines) lines.insert(lines.end(), block.begin(), block.end());
    return lines;
  };
  return parts == other.parts && texts == other.texts && recovery == other.recovery &&
         own_lines_of(*this) == own_lines_of(other) && stripped_headers == other.stripped_headers &&
         last_part_open == other.last_part_open && cut_line == other.cut_line;
}

line_tally tally_lines(const found_part& part) {
  std::string text;
  for (std::string_view piece : part.text) text += piece;
  const int last = last_line(part);
  int written = -1, got = 0, repaired = 0;
  line_reader lines(text);
  std::string_view line;
  lines.next(line);  // the header
  if (part.part == 1 && line.size() > kMarkerPos + 3 && line[kMarkerPos + 3] == '*') lines.next(line);
  while (lines.next(line)) {
    read_line data;
    if (!data.take(line) || is_stop_line(data.text)) continue;
    int number;
    const bool holds = data_line_holds(data.text, number);
    if (!holds && !(rebuild_line(data.text, kRebuildData, numbered_up_to(last)) == repair_result::one &&
                    data_line_ok(data.text, number)))
      continue;
    // As the decoder takes them: in order, within the part.
    if (number <= written || number > last) continue;
    written = number;
    ++got;
    if (!holds) ++repaired;
  }
  return {last + 1 - got, repaired};
}

}  // namespace engine
