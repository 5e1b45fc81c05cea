// The file browser's listing file: one directory's rows, written anew for
// every directory and read back from its start for every page. It is made
// at the root of drive C: when it can be created there, otherwise in a
// fresh private directory under the temporary folder, and its name (and
// that directory) is removed as soon as it is open: it lives only as long
// as the object, and nothing of it is left on disk whatever ends zoq.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace console {

class ListingFile {
 public:
  // `root` is the host directory of drive C:, `temp` the temporary folder
  // in which the private fallback directory is made.
  ListingFile(std::string root, std::string temp);
  ListingFile();  // the default places, below

  // The places ListingFile() uses: drive C:'s host directory and $TMPDIR (or
  // /tmp) unless set here; tests give each run places of its own.
  static void set_default_places(std::string root, std::string temp);
  ~ListingFile();
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;

  // Creates the file empty; false when neither place can hold it.
  bool create();
  // Appends one row and its CR LF.
  void add(std::string_view row);
  // Reads the next row (at most 99 characters, line end included) from the
  // start after create() or rewind(); false at the end.
  bool next(std::string& row);
  void rewind();
  // Closes the file, which is then gone; harmless when there is none.
  void remove();

  // Where the file was made; empty when there is none.
  const std::string& path() const { return path_; }

 private:
  bool create_in(const std::string& dir);

  std::string root_;
  std::string temp_;
  std::string path_;
  std::FILE* stream_ = nullptr;
};

}  // namespace console
