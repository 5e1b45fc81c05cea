// The receiving station (qorva --scan): finds every part, error report and
// correction file in received files of any kind (a directory: every
// regular file under it) and writes each one under its proper name in the
// current directory, then tells for each set which parts it has and which
// are missing, decodes every complete set (every set with a data line, with
// missing_parts) and applies the correction files found. Nothing but the
// decoder and the corrector is run on what was found.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {

struct ScanRequest {
  std::vector<std::string> files{};
  bool missing_parts = false;  // decode the sets that lack parts too (DecodeRequest)
  bool force = false;          // see CorrectRequest
  Writing writing{};
};

// 0 when every set found was decoded completely and every correction file
// found was applied; 3 when the files hold nothing of QORVA; 2 when a file
// cannot be read, a set lacks parts (and missing_parts is not set) or has
// no data line, or a piece cannot be written; 11 for a set whose metafile
// an earlier decode left; otherwise the result of the first decode or
// correction that failed. Of several, the first met: files in the order
// given, reports and correction files, sets, correction files for
// metafiles already here. Every output is written with the overwrite
// question (or without it, never_ask). ok when the code is 0.
Result run(const ScanRequest& request);

}  // namespace engine
