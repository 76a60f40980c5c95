/*
 * Carries out an update all or nothing on disk, and finishes or undoes one that stopped midway.
 * MakeStaging creates the staging folder. Commit writes a text record, checked by CRC, that lists
 * the new folders and files. RollForward renames staged files into place, RollBack puts the
 * old/<index> backups back, and RemoveStaging deletes the record before the folder. RepairUpdate
 * takes UpdateLock, finds staging folders, and RepairStaging picks forwards or backwards by which
 * record exists, read back through ParseRecord. A StepHook can fail any disk step; it sets errno
 * to EIO so error texts name a cause.
 */
#include "update_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "safe_file.h"

namespace extract {
namespace {

// Every record starts with this line; ParseRecord compares it byte for byte, and the CRC covers it
// together with the entries.
const char kRecordMagic[] = "update record 1\n";
const char kCommitName[] = "commit";
const char kUndoName[] = "undo";
// Limit passed to ReadRegularFile when a record is read back: 16 MiB.
constexpr std::int64_t kMaxRecordBytes = 16 << 20;

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// True only when a hook exists and asks this step to fail; errno becomes EIO so the caller's Errno
// message has a cause.
bool Failing(const StepHook& hook, Step step, const std::string& rel) {
  if (!hook || !hook(step, rel)) return false;
  errno = EIO;
  return true;
}

// lstat, so a symbolic link counts as existing itself and is never followed.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// "a/b/c" gives "a/b"; a path without a slash gives ".".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Flushes a folder's entries (the renames and removals in it) to disk.
bool SyncFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// zlib CRC32 seeded with 0; Commit writes it in hex after "E ", and ParseRecord compares against
// it.
std::uint32_t Crc(const std::string& s) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

// "<kind> <flag> <length> <bytes>\n": names may hold any byte but NUL.
void PutEntry(std::string* out, char kind, bool flag, const std::string& rel) {
  *out += kind;
  *out += flag ? " 1 " : " 0 ";
  *out += std::to_string(rel.size()) + " " + rel + "\n";
}

// Rebuilds a plan from a record made by Commit and rejects the whole record on any deviation, so a
// cut-short or altered record is never acted on. Layout: magic, entries, then "E <hex>\n" with the
// CRC of all bytes before that "E ". *plan is reset first; after a false return it may be partly
// filled.
bool ParseRecord(const std::string& text, CommitPlan* plan) {
  *plan = CommitPlan();
  const size_t magic = sizeof kRecordMagic - 1;
  // The last "E " is the trailer's, since the hex digits after it hold no space, even when a name
  // contains "E ".
  const size_t tail = text.rfind("E ");
  if (text.compare(0, magic, kRecordMagic) != 0 || tail == std::string::npos || tail < magic ||
      text.back() != '\n') {
    return false;
  }
  char* end = nullptr;
  // The digits between "E " and the final newline: a text ending "E 0000beef\n" gives "0000beef".
  const std::string crc = text.substr(tail + 2, text.size() - tail - 3);
  const unsigned long want = std::strtoul(crc.c_str(), &end, 16);
  if (crc.empty() || *end != '\0' || want != Crc(text.substr(0, tail))) return false;
  size_t at = magic;
  while (at < tail) {
    // Checks the fixed "<kind> <flag> " prefix; the length field below bounds the rest of the
    // entry.
    if (tail - at < 6 || text[at + 1] != ' ' || (text[at + 2] != '0' && text[at + 2] != '1') ||
        text[at + 3] != ' ') {
      return false;
    }
    const char kind = text[at];
    const bool flag = text[at + 2] == '1';
    const size_t space = text.find(' ', at + 4);
    if (space == std::string::npos || space >= tail) return false;
    const std::string digits = text.substr(at + 4, space - at - 4);
    const unsigned long long len = std::strtoull(digits.c_str(), &end, 10);
    // The name and its newline must end before the trailer: with space at 20 and tail at 30, len
    // may be at most 8, putting the newline at 29.
    if (digits.empty() || *end != '\0' || len == 0 || len > tail - space - 2 ||
        text[space + 1 + len] != '\n') {
      return false;
    }
    const std::string rel = text.substr(space + 1, len);
    std::string clean;
    // Only names already in cleaned form pass, so no entry can hold "..", a leading slash, a
    // backslash or doubled slashes.
    if (!CleanEntryName(rel, &clean) || clean != rel) return false;
    if (kind == 'D') {
      plan->newDirs.push_back(rel);
    } else if (kind == 'F') {
      plan->files.push_back({rel, flag});
    } else {
      return false;
    }
    // The next entry starts right after this name's newline.
    at = space + 2 + len;
  }
  // The entries must end exactly where the trailer begins.
  return at == tail;
}

// The folders that hold the files of the plan, for flushing after renames in them.
std::set<std::string> FoldersOf(const std::string& dest, const CommitPlan& plan) {
  // dest is included so renames made directly in it are flushed; the set holds each folder once.
  std::set<std::string> out = {dest};
  for (const CommitFile& f : plan.files) out.insert(ParentOf(dest + "/" + f.rel));
  return out;
}

// One staging folder left by an update that did not finish.
void RepairStaging(const std::string& folder, const std::string& staging, const StepHook& hook,
                   RepairResult* result) {
  std::string err;
  // A commit record wins; undo counts only when no commit record exists.
  const bool committed = Exists(staging + "/" + kCommitName);
  const bool undoing = !committed && Exists(staging + "/" + kUndoName);
  bool ok = true;
  if (committed || undoing) {
    std::string text;
    CommitPlan plan;
    const std::string record = staging + "/" + (committed ? kCommitName : kUndoName);
    // An unreadable record leaves the staging folder as it is, so a later repair can try again.
    if (!safefile::ReadRegularFile(record, kMaxRecordBytes, false, &text) || !ParseRecord(text, &plan)) {
      result->ok = false;
      result->error += (result->error.empty() ? "" : "; ") + ("unreadable update record " + record);
      return;
    }
    // A committed update that cannot go forwards is undone; RollBack renames commit to undo, so a
    // repair cut short here continues backwards next time.
    if (committed && RollForward(staging, folder, plan, hook, &err)) {
      result->finished.push_back(staging);
    } else {
      ok = RollBack(staging, folder, plan, hook, &err);
      if (ok) result->undone.push_back(staging);
    }
  } else {
    // No record: the commit never happened and the installation is untouched, so the folder is
    // only removed.
    result->undone.push_back(staging);
  }
  // The staging folder is removed only after the roll succeeded; otherwise it stays for the next
  // repair.
  if (ok) ok = RemoveStaging(staging, hook, &err);
  if (!ok) {
    result->ok = false;
    result->error += (result->error.empty() ? "" : "; ") + err;
  }
}

}  // namespace

std::string StagedPath(const std::string& staging, const std::string& rel) { return staging + "/new/" + rel; }

std::string BackupPath(const std::string& staging, size_t index) {
  return staging + "/old/" + std::to_string(index);
}

bool MakeStaging(const std::string& dest, std::string* staging, std::string* err) {
  // mkdtemp replaces XXXXXX with a unique suffix and creates the folder with mode 0700;
  // RepairUpdate finds it by the ".staging-" prefix.
  std::string tmpl = dest + "/.staging-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    *err = Errno("cannot create a staging folder in " + dest);
    return false;
  }
  *staging = tmpl;
  if (mkdir((tmpl + "/new").c_str(), 0700) != 0 || mkdir((tmpl + "/old").c_str(), 0700) != 0) {
    *err = Errno("cannot prepare the staging folder " + tmpl);
    return false;
  }
  return true;
}

// Order: write commit.tmp, fsync, close, rename to commit, flush the staging folder. A crash
// before the rename leaves no record and repair discards the staging; after it, repair goes
// forwards.
bool Commit(const std::string& staging, const CommitPlan& plan, const StepHook& hook, std::string* err) {
  std::string text = kRecordMagic;
  for (const std::string& d : plan.newDirs) PutEntry(&text, 'D', false, d);
  for (const CommitFile& f : plan.files) PutEntry(&text, 'F', f.hasOld, f.rel);
  char crc[16];
  // Eight lowercase hex digits, such as "0000beef", the form ParseRecord reads back.
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc(text)));
  text += std::string("E ") + crc + "\n";
  const std::string temp = staging + "/" + kCommitName + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && safefile::WriteAll(fd, text) && fsync(fd) == 0;
  // A failing close also counts as a failed write.
  if (fd >= 0 && close(fd) != 0) ok = false;
  ok = ok && !Failing(hook, Step::kCommit, "") &&
       rename(temp.c_str(), (staging + "/" + kCommitName).c_str()) == 0 && SyncFolder(staging);
  if (!ok) *err = Errno("cannot record the update");
  return ok;
}

bool RollForward(const std::string& staging, const std::string& dest, const CommitPlan& plan,
                 const StepHook& hook, std::string* err) {
  // A folder that already exists as a real folder (made by an earlier run) is accepted; an
  // existing file or symbolic link in its place fails.
  for (const std::string& d : plan.newDirs) {
    const std::string path = dest + "/" + d;
    struct stat st;
    if (Failing(hook, Step::kMakeFolder, d) ||
        (mkdir(path.c_str(), 0755) != 0 &&
         (errno != EEXIST || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))) {
      *err = Errno("cannot create the folder " + d);
      return false;
    }
  }
  for (const CommitFile& f : plan.files) {
    const std::string from = StagedPath(staging, f.rel);
    // A file no longer under new/ was moved by an earlier run, so rolling forward again repeats
    // nothing.
    if (!Exists(from)) continue;  // already in place
    if (Failing(hook, Step::kReplace, f.rel) || rename(from.c_str(), (dest + "/" + f.rel).c_str()) != 0) {
      *err = Errno("cannot replace " + f.rel);
      return false;
    }
  }
  // Flushed after all renames, so every replaced entry reaches the disk before success is
  // reported.
  for (const std::string& folder : FoldersOf(dest, plan)) {
    if (!SyncFolder(folder)) {
      *err = Errno("cannot flush " + folder);
      return false;
    }
  }
  return true;
}

bool RollBack(const std::string& staging, const std::string& dest, const CommitPlan& plan,
              const StepHook& hook, std::string* err) {
  // Renaming commit to undo first means an undo cut short is resumed backwards, never forwards.
  const std::string commit = staging + "/" + kCommitName;
  if (Exists(commit)) {
    if (rename(commit.c_str(), (staging + "/" + kUndoName).c_str()) != 0 || !SyncFolder(staging)) {
      *err += (err->empty() ? "" : "; ") + Errno("cannot mark the update as undone");
      return false;
    }
  }
  std::string lost;
  // Files are undone in reverse plan order.
  for (size_t i = plan.files.size(); i-- > 0;) {
    const CommitFile& f = plan.files[i];
    const std::string to = dest + "/" + f.rel;
    const std::string backup = BackupPath(staging, i);
    bool back = true;
    if (f.hasOld) {
      // A backup still there goes back (a hard link to a file never replaced: no change).
      if (Exists(backup)) back = !Failing(hook, Step::kRestore, f.rel) && rename(backup.c_str(), to.c_str()) == 0;
    } else if (!Exists(StagedPath(staging, f.rel))) {
      // A new file whose staged copy is gone was put in place, so it is removed (ENOENT: already
      // gone); one still staged never reached dest.
      back = !Failing(hook, Step::kRestore, f.rel) && (unlink(to.c_str()) == 0 || errno == ENOENT);
    }
    if (back) continue;
    // Each file that could not be undone is named, with its backup's path; the loop goes on with
    // the rest.
    lost += (lost.empty() ? "" : ", ") + f.rel;
    if (f.hasOld) lost += " (the old file is " + backup + ")";
  }
  // Children before parents; rmdir removes only empty folders, and its failures are ignored, so a
  // folder still in use stays.
  for (auto it = plan.newDirs.rbegin(); it != plan.newDirs.rend(); ++it) rmdir((dest + "/" + *it).c_str());
  for (const std::string& folder : FoldersOf(dest, plan)) SyncFolder(folder);
  if (!lost.empty()) {
    *err += "; not undone: " + lost;
    return false;
  }
  return true;
}

bool RemoveStaging(const std::string& staging, const StepHook& hook, std::string* err) {
  // The record goes first: a staging folder without one never counts as an update to finish.
  for (const char* record : {kCommitName, kUndoName}) {
    const std::string path = staging + "/" + record;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      *err = Errno("cannot remove " + path);
      return false;
    }
  }
  std::error_code ec;
  // remove_all reports through ec; the comma expression makes that test part of the condition.
  if (!SyncFolder(staging) || Failing(hook, Step::kFinish, "") || (std::filesystem::remove_all(staging, ec), ec)) {
    *err = "cannot remove the staging folder " + staging + (ec ? ": " + ec.message() : "");
    return false;
  }
  // Flushes the removal of the staging folder's own entry in the installation folder.
  SyncFolder(ParentOf(staging));
  return true;
}

UpdateLock::~UpdateLock() {
  if (fd_ >= 0) close(fd_);
}

bool UpdateLock::TryLock(const std::string& folder) {
  // Already held by this object: nothing to do.
  if (fd_ >= 0) return true;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB fails at once instead of waiting; the lock lives as long as fd stays open.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

RepairResult RepairUpdate(const std::string& folder, bool lockHeld, const StepHook& hook) {
  RepairResult result;
  UpdateLock lock;
  // Another process holds the lock: an ok result that lists nothing.
  if (!lockHeld && !lock.TryLock(folder)) return result;  // an update is at work
  std::vector<std::string> stagings, downloads;
  // A folder that cannot be opened yields no entries and an ok result.
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      struct stat st;
      const std::string path = folder + "/" + name;
      // lstat, so a symbolic link named ".staging-" or ".download-" is neither a folder nor a
      // regular file and is passed over.
      if (lstat(path.c_str(), &st) != 0) continue;
      if (name.rfind(".staging-", 0) == 0 && S_ISDIR(st.st_mode)) stagings.push_back(path);
      if (name.rfind(".download-", 0) == 0 && S_ISREG(st.st_mode)) downloads.push_back(path);
    }
    closedir(dir);
  }
  // Staging folders first, then leftover downloads; unlink failures on downloads are ignored.
  for (const std::string& staging : stagings) RepairStaging(folder, staging, hook, &result);
  for (const std::string& download : downloads) unlink(download.c_str());
  if (!downloads.empty()) SyncFolder(folder);
  return result;
}

// Example: "a\./b//c" gives "a/b/c"; "a/../b", "/x", "\x" and "C:x" fail.
bool CleanEntryName(const std::string& name, std::string* clean) {
  clean->clear();
  if (name.empty()) return false;
  std::string n = name;
  for (char& c : n) {
    if (c == '\\') c = '/';
    if (c == '\0') return false;
  }
  if (n[0] == '/') return false;
  if (n.size() >= 2 && n[1] == ':' &&
      ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z'))) {
    return false;
  }
  size_t start = 0;
  // start may equal the size, so the last component is handled even when it is empty, as after a
  // trailing slash.
  while (start <= n.size()) {
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    std::string part = n.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!clean->empty()) *clean += '/';
      *clean += part;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace extract
