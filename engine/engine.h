// The engine's public contract: one request and one result per operation,
// and the host the engine talks through. An operation prints its own
// messages through the host, writes its files in the current directory and
// returns its result; nothing of one call carries over to the next.
// The command processor that reads an argument vector into these requests
// is in command.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Block sizes of an encode: bytes of the file per part (0: the whole file,
// within the 512-line limit), or kPartsRequest plus a wanted number of
// parts.
constexpr std::int32_t kDefaultBlocksize = 8556;  // 138 lines of 62 bytes
constexpr std::int32_t kMaxBlocksize = 31744;     // 512 lines of 62 bytes
constexpr std::int32_t kPartsRequest = 50000;     // block sizes above ask for a number of parts

// The block sizes the options ask for, in the 32-bit arithmetic they always
// had: lines of 62 bytes per part, a number of parts, and the most whole
// lines for which a part file, header and stop line included, stays within
// a number of bytes.
std::int32_t blocksize_of_lines(std::int64_t lines);
std::int32_t blocksize_of_parts(std::int64_t parts);
std::int32_t blocksize_of_file_bytes(std::int64_t bytes);

// The encoder's progress bar while several parts are written: its width in
// cells, and the cells drawn once `part` of `parts` is written.
constexpr int kProgressCells = 74;
int progress_cells(int part, int parts);

// How every operation writes its files.
struct Writing {
  bool noquery = false;               // overwrite existing files without the question
  std::optional<std::string> endstr{};  // written as the last line of every text file
};

// An encode into part files; an error report (.err) is turned into
// correction files instead.
struct EncodeRequest {
  std::string file;
  std::int32_t blocksize = kDefaultBlocksize;
  int _part = 0;                          // that part alone; 0: all
  std::optional<std::string> head_foot{};  // the file of top and bottom texts
  int recovery_parts = 0;                 // written beside the parts
  bool statoSCELTA = false;  // true while the console only wants the part count: no progress bar
  // Of an error report: the original file or the directory holding it.
  std::optional<std::string> searchbin{};
  Writing writing{};
};

// The decode of the set of parts `file` belongs to (NAME.cor beside it is
// applied after).
struct DecodeRequest {
  std::string file;
  // The lines of a part file that is not there are missing lines, as long
  // as one part's header is readable; false: a missing part stops it.
  bool missing_parts = false;
  bool force = false;  // see CorrectRequest
  Writing writing{};
};

// Correction files applied to their metafile.
struct CorrectRequest {
  std::string file;
  // Applies a correction file whose file time differs from the metafile's,
  // after its warning.
  bool force = false;
  Writing writing{};
};

// The error report of a metafile written again.
struct ReportRequest {
  std::string file;
  Writing writing{};
};

// What a file would need when it would take more than 255 parts.
struct TooManyParts {
  std::string file;
  long long length = 0;
  int lines = 0;  // per part, as asked for
};

struct Result {
  int code = 0;     // the operation's result code
  // The operation completed. An encode's code is a part count on success and
  // a small error code otherwise, and the two ranges overlap.
  bool ok = false;
};

struct EncodeResult : Result {
  int parti = 0;  // the parts computed, -1 above 255; 0 when it did not get so far
  TooManyParts too_many_parts{};  // when parts is -1
};

// The operations, one for each kind of request (the scan's is in scan.h).
// Their result codes are in operations.h (encode_result,
// correction_files_result, correct_result, report_result) and decoder.h
// (decode_result).
EncodeResult run(const EncodeRequest& request);
Result run(const DecodeRequest& request);
Result run(const CorrectRequest& request);
Result run(const ReportRequest& request);

// Where the engine's standard-output text goes, where its overwrite question
// reads from, and how a program-ending condition (exit codes 1, 10, 12) ends
// the program. The defaults use stdout, the terminal or stdin, and exit().
struct Host {
  std::function<void(std::string_view)> write;     // engine text, bytes as they are
  std::function<int()> read_key;                    // one key, no echo; negative at end of input
  std::function<std::string(std::size_t)> read_line;  // one line, at most n chars kept
  std::function<void(int)> exit;                    // must not return
  // The end of a part or a correction file: text held back should be shown
  // now. Optional; the default writes everything at once anyway.
  std::function<void()> flush = nullptr;
};
void set_host(Host host);  // empty members keep the hook in place
const Host& host();

// Puts the engine back as at program start (for tests), the default host
// included.
void reset();

}  // namespace engine
