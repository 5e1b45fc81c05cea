#include "console/uscita.h"

#include <cstring>
#include <string>

#include "console/state.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace console {

const char kWorkDir[] = "\x92\x92\x92\x92\x92\x92\x92\x92.DIR";
const char kStagingFile[] = "QVX_____.OK";

void uscita() {
  using namespace platform;
  // Created first, so that the search below always has a directory to read.
  platform::mkdir(kWorkDir);
  const std::string dir = std::string(kWorkDir) + "\\";
  platform::ffblk entry;
  for (int done = findfirst((dir + "*.*").c_str(), &entry, attr::kSearchAll); done == 0;
       done = findnext(&entry)) {
    if (std::strcmp(entry.ff_name, ".") == 0 || std::strcmp(entry.ff_name, "..") == 0) continue;
    const std::string path = dir + entry.ff_name;
    platform::chmod(path.c_str(), kReadable | kWritable);
    platform::unlink(path.c_str());
  }
  platform::rmdir(kWorkDir);
  platform::unlink(kStagingFile);

  textattr(0x07);
  window(1, 1, kScreenWidth, kScreenHeight);
  clrscr();
  gotoxy(curX, curY);
  puttext(1, 1, kScreenWidth, kScreenHeight, buffer);
  _setcursortype(kCursorNormal);
  platform::exit(1);
}

}  // namespace console
