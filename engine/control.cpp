// control_decode: the command processor's way into decoding. A correction
// file lying beside the parts is applied as soon as the decode has left a
// metafile (or found one from an earlier run), and only when it belongs to
// that metafile: a hostile one must not fill another file's metafile.
#include "engine/decoder.h"
#include "engine/format.h"
#include "engine/name_lookup.h"
#include "engine/operations.h"

namespace engine {

int control_decode(const char* name) {
  const path_parts path = split_path(name);
  const std::string correction = existing_name(path.dir, path.name + ".cor");
  const bool correction_exists = test_exist(correction.c_str()) == 0;
  std::string metafile;
  const int result = decode_file(name, correction_exists, &metafile);
  const bool metafile_left =
      result == decode_result::lines_missing || result == decode_result::metafile_exists;
  if (metafile_left && correction_exists)
    return correct_meta(correction.c_str(), 1, metafile.c_str());
  return result;
}

}  // namespace engine
