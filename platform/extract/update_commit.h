#pragma once
// An update put in place all or nothing, and the repair of one that ended midway.
//
// An update works in a staging folder ".staging-XXXXXX" inside the installation: the new
// files under "new/" (flushed, with their final bits), the old files they replace under
// "old/<n>" (hard links or checked copies). When all is staged, the record "commit" says
// which folders are made and which files replace what; it is flushed and renamed into
// place, and only then are the files renamed. Undoing after the commit first renames the
// record to "undo". So a staging folder without a record has not touched the
// installation, one with "commit" is finished forwards, one with "undo" backwards.
#include <functional>
#include <string>
#include <vector>

namespace extract {

// The steps of an update that touch the disk, in the order they run for each file.
enum class Step {
  kStage,        // a block of a new file written into the staging folder
  kSetMode,      // permission bits of the new file
  kBackupLink,   // the old file kept as a hard link
  kBackupCopy,   // ... or, where no link can be made, as a copy
  kBackupCheck,  // the backup is the old file (same inode, or same bytes and mode)
  kCommit,       // the record put in place: from here the update goes forwards
  kMakeFolder,   // a folder the update needs
  kReplace,      // the new file renamed over the old one
  kRestore,      // undoing: the old file back in place, or a new one removed
  kFinish,       // the staging folder removed
};

// Tests make a step fail by returning true (rel: the file or folder, relative path).
using StepHook = std::function<bool(Step step, const std::string& rel)>;

struct CommitFile {
  std::string rel;      // relative path in the installation
  bool hasOld = false;  // the file replaces one, kept at old/<its index>
};

struct CommitPlan {
  std::vector<std::string> newDirs;  // folders to make, parents first
  std::vector<CommitFile> files;
};

// The staging folder's parts.
std::string StagedPath(const std::string& staging, const std::string& rel);  // new/<rel>
std::string BackupPath(const std::string& staging, size_t index);            // old/<index>

// Makes the staging folder inside dest with its "new" and "old" folders.
bool MakeStaging(const std::string& dest, std::string* staging, std::string* err);

// Writes the record, flushed, and renames it into place: the commit.
bool Commit(const std::string& staging, const CommitPlan& plan, const StepHook& hook, std::string* err);

// Puts every staged file in place (what is already in place is passed over).
bool RollForward(const std::string& staging, const std::string& dest, const CommitPlan& plan,
                 const StepHook& hook, std::string* err);

// Marks the update as undone, then puts back every old file and removes the new files and
// the folders made. An old file that cannot be put back stays in the staging folder and
// the error names it; the next repair tries again.
bool RollBack(const std::string& staging, const std::string& dest, const CommitPlan& plan,
              const StepHook& hook, std::string* err);

// Removes the record, then the staging folder.
bool RemoveStaging(const std::string& staging, const StepHook& hook, std::string* err);

// Held by the updater for its whole run, and by the repair: an exclusive lock on the
// installation folder, gone with the process however it ends.
class UpdateLock {
 public:
  UpdateLock() = default;
  ~UpdateLock();
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;
  // False when another process holds it, or the folder cannot be opened.
  bool TryLock(const std::string& folder);
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Checks one entry name (UTF-8; "\" counts as a separator) and returns its components
// joined with "/" in *clean. False for a name that could leave the folder. An empty
// result ("./") is accepted here; the caller decides what it means.
bool CleanEntryName(const std::string& name, std::string* clean);

struct RepairResult {
  bool ok = true;
  std::string error;                  // what could not be repaired (English, for logs)
  std::vector<std::string> finished;  // staging folders finished forwards
  std::vector<std::string> undone;    // ... undone, or removed before their commit
};

// Finishes or undoes what an update left in folder (the client and the updater call it at
// start): every ".staging-*" folder by its record, then every ".download-*" file. Nothing
// else in the folder is touched. Skips everything while another process holds the lock,
// unless the caller already holds it (lockHeld).
RepairResult RepairUpdate(const std::string& folder, bool lockHeld = false, const StepHook& hook = {});

}  // namespace extract
