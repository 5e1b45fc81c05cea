// The engine's entries (engine.h): each puts its request's settings in
// force for its call and reports the result. control_decode is the way into
// decoding: a correction file lying beside the parts is applied as soon as
// the decode has left a metafile (or found one from an earlier run), and
// only when it belongs to that metafile: a hostile one must not fill
// another file's metafile.
#include <cstdlib>
#include <new>

#include "engine/decoder.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/name_lookup.h"
#include "engine/operations.h"
#include "engine/run_state.h"

namespace engine {

int noquery;
std::optional<std::string> endstr;
int force;
int missing_parts;

namespace {

constexpr std::size_t kMemoryProbe = 32768;  // what an operation needs to be begun

bool operation_ok = false;
bool left_never_asking = false;  // what the last RunScope found at its end

// A request's operation with its settings in force: the result, ok when
// the operation marked its success (or, unless it marks its own, when its
// code is 0).
template <class Run>
Result run_with(const RunScope& scope, bool zero_is_success, Run run) {
  try {
    Result result;
    result.code = run();
    result.ok = scope.ok() || (zero_is_success && result.code == 0);
    return result;
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

}  // namespace

void clear_run_settings() {
  left_never_asking = false;
  noquery = 0;
  endstr.reset();
  force = 0;
  missing_parts = 0;
  operation_ok = false;
}

void probe_memory() {
  void* probe = std::malloc(kMemoryProbe);
  if (!probe) out_of_memory();
  std::free(probe);
}

void mark_success() { operation_ok = true; }

RunScope::RunScope(const Writing& writing, bool force_, bool missing_parts_) {
  probe_memory();
  clear_run_settings();
  noquery = writing.noquery;
  if (writing.endstr) endstr.emplace(*writing.endstr);
  force = force_;
  missing_parts = missing_parts_;
}

RunScope::~RunScope() {
  const bool never_asked = noquery;
  clear_run_settings();
  left_never_asking = never_asked;
}

bool last_call_never_asked() { return left_never_asking; }

bool RunScope::ok() const { return operation_ok; }

int control_decode(const char* name) {
  const path_parts path = split_path(name);
  const std::string correction = existing_name(path.dir, path.name + ".cor");
  const bool correction_exists = test_exist(correction.c_str()) == 0;
  std::string metafile;
  const int result = decode_file(name, correction_exists, &metafile);
  const bool metafile_left =
      result == decode_result::lines_missing || result == decode_result::metafile_exists;
  if (metafile_left && correction_exists) return correct_meta(correction.c_str(), metafile.c_str());
  return result;
}

EncodeResult run(const EncodeRequest& request) {
  const RunScope scope(request.writing);
  EncodeResult result;
  static_cast<Result&>(result) = run_with(scope, false, [&] { return encode_file(request, result); });
  return result;
}

Result run(const DecodeRequest& request) {
  const RunScope scope(request.writing, request.force, request.missing_parts);
  return run_with(scope, true, [&] { return control_decode(request.file.c_str()); });
}

Result run(const CorrectRequest& request) {
  const RunScope scope(request.writing, request.force);
  return run_with(scope, true, [&] { return correct_meta(request.file.c_str()); });
}

Result run(const ReportRequest& request) {
  const RunScope scope(request.writing);
  return run_with(scope, true, [&] { return make_new_err(request.file.c_str()); });
}

}  // namespace engine
