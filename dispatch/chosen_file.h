// The chosen file as the engine sees it: a link in the work directory under
// the file's DOS name. The engine then writes its part files into the work
// directory and derives every name from the DOS name, whatever the host
// name is and however long the host path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dispatch {

struct ChosenFile {
  std::string engine_name;  // LONGNA~1.TXT
  std::string host_path;    // absolute
};

// The file a DOS path names (looked up from the current directory); nullopt
// when the path ends in no file name or stands for no host path.
std::optional<ChosenFile> find_chosen_file(std::string_view dos_path);

// Makes the link in the current directory, which must be the work
// directory. False when it cannot be made or when the engine would not
// encode a file of that name (a part file, correction file, metafile or
// error report, or a name without extension that opens no file).
bool link_chosen_file(const ChosenFile& file);

}  // namespace dispatch
