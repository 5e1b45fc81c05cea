// The dispatch job's work files: the work directory, where the part count
// and the job keep everything the engine reads and writes (the chosen file
// under its DOS name, the info file, every part file, the staging file in
// which the messages are assembled). Each run of the program has a
// directory of its own inside it, locked while the run lives, so that two
// programs in one mailbox directory never touch each other's files.
#pragma once

#include <optional>
#include <string>

namespace dispatch {

extern const char kWorkDir[];      // eight "Æ" (0x92) and ".DIR"
extern const char kStagingFile[];  // QVX_____.OK

// This run's directory inside the work directory, held open: the work
// directory is used only when the name is a real directory (a link of that
// name is never followed), and the entries are always named as the engine
// names them (code page 437 bytes as they are).
class WorkDir {
 public:
  // Makes the work directory when it is missing, and this run's directory
  // in it, and empties the latter. Plain files in the work directory
  // itself, and the directories of runs that ended without removing theirs
  // (killed), are deleted; another live run's directory is never touched.
  // nullopt when the name is not a real directory or cannot be made one;
  // `why` then says which.
  static std::optional<WorkDir> make(std::string* why = nullptr);

  WorkDir(WorkDir&& other) noexcept;
  WorkDir& operator=(WorkDir&&) = delete;
  ~WorkDir();

  int fd() const { return fd_; }

  // The host path of one of this run's work files, from the mailbox
  // directory.
  static std::string path_of(const std::string& name);

  // While one of these lives, the current directory is this run's
  // directory (where the engine writes its part files).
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

// This run's directory emptied and removed, and the work directory with
// it unless another run is using it; only when it is a real directory.
// The part count's clean-up and the program's last one.
void remove_work_dir();

// As at program start (part of dispatch::reset): no run directory held and
// no way back from it. The current directory stays where it is.
void reset_work_files();

}  // namespace dispatch
