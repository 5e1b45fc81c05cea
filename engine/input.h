// Reading the files the engine takes in (part files, reports, correction
// files, metafiles): a stream closed when it goes out of scope, the message
// when one cannot be opened, and lines read with any line end.
#pragma once

#include <cstdio>
#include <memory>

namespace engine {

// A stream closed when it goes out of scope.
struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// "\a\n'%s': Can't open. Break.\n", the message shared by several operations.
extern const char* const cant;

// Reads up to n characters into buffer (n + 1 characters) and stops after a
// line end; CR, CR LF and LF each come back as "\n". Null when the stream's
// end-of-file indicator was already set.
char* my_fgets(char* buffer, int n, std::FILE* stream);

}  // namespace engine
