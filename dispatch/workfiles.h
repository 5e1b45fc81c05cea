// The dispatch job's work files: the work directory, where the part count
// and the job keep everything the engine reads and writes (the chosen file
// under its DOS name, the info file, every part file), and the staging file
// in which the messages are assembled. Both live only for one run of the
// program.
#pragma once

#include <optional>
#include <string>

namespace dispatch {

extern const char kWorkDir[];      // eight "Æ" (0x92) and ".DIR"
extern const char kStagingFile[];  // QVX_____.OK

// The work directory, held open: it is used only when the name is a real
// directory (a link of that name is never followed), and its entries are
// always named as the engine names them (code page 437 bytes as they are).
class WorkDir {
 public:
  // Creates the work directory when it is missing and deletes every entry
  // in it but subdirectories. nullopt when the name is not a real
  // directory or cannot be made one; `why` then says which.
  static std::optional<WorkDir> make(std::string* why = nullptr);

  WorkDir(WorkDir&& other) noexcept;
  WorkDir& operator=(WorkDir&&) = delete;
  ~WorkDir();

  int fd() const { return fd_; }
  void clean() const;

  // While one of these lives, the current directory is the work directory
  // (where the engine writes its part files).
  class Inside {
   public:
    explicit Inside(const WorkDir& dir);
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
    bool entered() const { return entered_; }

   private:
    bool entered_ = false;
  };

 private:
  explicit WorkDir(int fd) : fd_(fd) {}
  int fd_;
};

// The work directory emptied and removed, when it is a real directory.
void remove_work_dir();

// The program's last clean-up: the work directory emptied and removed (only
// when it is a real directory), the staging file deleted unless it holds
// messages that were not handed over.
void remove_work_files();

// Whether remove_work_files leaves the staging file in place.
void keep_staging_file(bool keep);

// As at program start (part of dispatch::reset): the staging file not kept
// and no way back from the work directory held. The current directory
// stays where it is.
void reset_work_files();

}  // namespace dispatch
