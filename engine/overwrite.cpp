#include "engine/overwrite.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/format.h"
#include "engine/run_state.h"

namespace engine {

namespace {

// Y, N or A; the end of the input counts as N.
int read_answer() {
  for (;;) {
    int key = host().read_key();
    if (key < 0) return 'N';
    int c = std::toupper(key & 0xFF);
    if (c == 'Y' || c == 'N' || c == 'A') return c;
  }
}

// test_file's question; -1 when it was refused ("Break." said).
int ask_about(char* name, int flag, int namsize) {
  if (noquery) return 0;
  int result = 0;
  for (;;) {
    // Any name that is taken counts, a link whose target is gone included:
    // the output would replace it.
    struct stat existing;
    if (lstat(name, &existing) != 0) return result;
    result = 1;
    print("\a\nOutputfile '%s' already exists, overwrite? [y/n/a] ", name);
    int answer = read_answer();
    if (answer == 'Y') {
      print("yes\n");
    } else if (answer == 'A') {
      print("always\n");
      noquery = 1;
    } else {
      name[0] = '\0';
      if (flag) {
        print("%s\n\nEnter new name (max %d chars)\n", "no", namsize);
        print("or simply press ENTER to break : ");
        std::string typed = host().read_line(static_cast<std::size_t>(namsize));
        std::memcpy(name, typed.c_str(), typed.size() + 1);
      }
      if (!name[0]) {
        if (!flag) print("no\n");
        print("Break.\n");
        return -1;
      }
    }
    print("\n");
    if (answer != 'N') return 1;
  }
}

}  // namespace

int test_file(std::FILE* stream, char* name, int flag, int namsize) {
  const int result = ask_about(name, flag, namsize);
  if (result >= 0) return result;
  if (stream) std::fclose(stream);
  end_program(10);
}

bool may_overwrite(const std::string& name) {
  char query_name[kHeaderNameWidth + 1];
  std::snprintf(query_name, sizeof query_name, "%s", name.c_str());
  return ask_about(query_name, 0, kHeaderNameWidth) >= 0;
}

void ask_overwrite(const std::string& name) {
  if (!may_overwrite(name)) end_program(10);
}

unique_output open_asked_output(const std::string& name) {
  ask_overwrite(name);
  return open_output(name.c_str());
}

}  // namespace engine
