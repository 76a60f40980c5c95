/*
 * Extracts a RAR archive into an installation folder so that either every file is replaced or none
 * is. Extraction::Run opens the archive and walks its headers with ReadRarHeaders. It then reads
 * the archive through libarchive twice: once only to verify every entry against those headers, and
 * once to write each file into a staging folder while checking again. Files handed in beside the
 * archive are staged next, the destination is inspected, modes are set and old files backed up,
 * and Commit with RollForward or RollBack moves everything into place. CheckRar runs only the
 * verifying read.
 */
#include "rar_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <blake2.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "rar_headers.h"
#include "update_commit.h"
#include "safe_file.h"

namespace extract {
namespace {

// libarchive converts stored names into the current locale's character set; during an
// extraction that set is UTF-8, whatever the process locale is.
class Utf8Locale {
 public:
  // Tries the names in turn and takes the first one the system knows. When none exists, the
  // thread's locale is left as it is.
  Utf8Locale() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      loc_ = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
      if (loc_) break;
    }
    // uselocale changes only the calling thread's locale; the destructor restores the previous
    // one.
    if (loc_) old_ = uselocale(loc_);
  }
  ~Utf8Locale() {
    if (loc_) {
      uselocale(old_);
      freelocale(loc_);
    }
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t loc_ = static_cast<locale_t>(nullptr);
  locale_t old_ = static_cast<locale_t>(nullptr);
};

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

struct Staged {
  std::string rel;     // clean relative path
  mode_t entryMode;    // permission bits the archive gives
};

// Copies a regular file with its mode and times, flushed to disk.
bool CopyFile(const std::string& from, const std::string& to, const struct stat& st) {
  // O_NOFOLLOW refuses a link in place of the source, and O_NONBLOCK keeps a FIFO from blocking
  // the open.
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  // The copy is created as 0600 with O_EXCL, so an existing file at the target path makes it fail
  // instead of being overwritten. Its real bits and times are set after the data is written.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    int e = errno;
    close(in);
    errno = e;
    return false;
  }
  bool ok = true;
  std::string buf(65536, '\0');
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!safefile::WriteAll(out, buf.substr(0, static_cast<size_t>(n)))) {
      ok = false;
      break;
    }
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ok = ok && fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0 && fsync(out) == 0;
  // The errno of the first failure is kept across the closes, so a caller's Errno message names
  // that failure.
  int e = errno;
  close(in);
  if (close(out) != 0 && ok) {
    e = errno;
    ok = false;
  }
  errno = e;
  return ok;
}

// True when both files hold the same bytes, and the copy the mode of the original.
bool SameContent(const std::string& original, const std::string& copy, const struct stat& st) {
  struct stat cst;
  // Size and permission bits are compared first, so a copy of a different length fails without any
  // reading.
  if (lstat(copy.c_str(), &cst) != 0 || !S_ISREG(cst.st_mode) || cst.st_size != st.st_size ||
      (cst.st_mode & 07777) != (st.st_mode & 07777))
    return false;
  int a = open(original.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int b = open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  bool same = a >= 0 && b >= 0;
  std::string x(65536, '\0'), y(65536, '\0');
  while (same) {
    ssize_t n = read(a, x.data(), x.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      same = false;
      break;
    }
    size_t got = 0;
    // Reads from the copy until it holds as many bytes as this chunk of the original, since one
    // read may return fewer.
    while (got < static_cast<size_t>(n)) {
      ssize_t m = read(b, y.data() + got, static_cast<size_t>(n) - got);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) break;
      got += static_cast<size_t>(m);
    }
    if (got != static_cast<size_t>(n) || x.compare(0, got, y, 0, got) != 0) same = false;
    // A zero read marks the end of the original; the check below then requires the copy to end
    // there as well.
    if (n == 0) break;
  }
  if (same) {
    char extra;
    // One more byte in the copy means it is longer than the original.
    same = read(b, &extra, 1) == 0;
  }
  if (a >= 0) close(a);
  if (b >= 0) close(b);
  return same;
}

bool IsProgram(const Options& options, const std::string& rel) {
  for (const std::string& p : options.programs) {
    if (p == rel) return true;
  }
  return false;
}

// Execute bits follow read bits: 0644 becomes 0755 and 0600 becomes 0700.
mode_t Executable(mode_t m) {
  m |= S_IXUSR;
  if (m & S_IRGRP) m |= S_IXGRP;
  if (m & S_IROTH) m |= S_IXOTH;
  return m;
}

// Parent folders of rel, outermost first ("a", "a/b" for "a/b/c").
std::vector<std::string> Parents(const std::string& rel) {
  std::vector<std::string> out;
  // A name with no slash has no parents and gives an empty list.
  for (size_t pos = rel.find('/'); pos != std::string::npos; pos = rel.find('/', pos + 1)) {
    out.push_back(rel.substr(0, pos));
  }
  return out;
}

class Extraction {
 public:
  Extraction(const std::string& archive, const std::string& dest, const Options& options)
      : archive_(archive), dest_(dest), options_(options) {}

  ~Extraction() {
    if (fd_ >= 0) close(fd_);
    if (!staging_.empty() && !keepStaging_) {
      std::string ignored;
      RemoveStaging(staging_, {}, &ignored);
    }
  }

  // The archive is read and checked whole before anything is written; a second read
  // stages the files (checking every CRC again), and only then are they put in place.
  Result Run() {
    // Each step runs only if the one before it succeeded. The first failure leaves its reason in
    // r.error, and the destructor removes any staging folder that is not kept for repair.
    Result r;
    if (!Open(true, &r.error) || !ReadHeaders(&r.error) || !ReadAll(false, &r.error) ||
        Cancelled(&r.error) || !MakeStaging(dest_, &staging_, &r.error) || !ReadAll(true, &r.error) ||
        !StageAlongside(&r.error) || Cancelled(&r.error) || !CheckDestinations(&r.error) ||
        !Apply(&r.error)) {
      return r;
    }
    r.ok = true;
    r.written = written_;
    return r;
  }

  Result Check() {
    Result r;
    // Check needs no destination, no staging and no second read; it verifies every entry's data
    // against its header.
    r.ok = Open(false, &r.error) && ReadHeaders(&r.error) && ReadAll(false, &r.error);
    return r;
  }

 private:
  bool Open(bool withDest, std::string* err) {
    // O_NONBLOCK keeps a FIFO named as the archive from blocking the open before the regular-file
    // check refuses it.
    fd_ = open(archive_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
      *err = Errno("cannot read the archive " + archive_);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *err = "the archive is not a regular file";
      return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > options_.limits.maxArchiveBytes) {
      *err = "the archive is larger than allowed";
      return false;
    }
    archiveSize_ = static_cast<std::uint64_t>(st.st_size);
    // lstat does not follow links, so a destination that is a link, even a link to a folder, is
    // refused.
    if (withDest && (lstat(dest_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      *err = "the destination is not a folder: " + dest_;
      return false;
    }
    return true;
  }

  bool ReadHeaders(std::string* err) {
    if (!ReadRarHeaders(fd_, archiveSize_, options_.limits.maxEntries, &headers_, err)) return false;
    std::uint64_t total = 0;
    for (const RarFileHeader& f : headers_.files) {
      // Comparing with what is left of the limit keeps total from overflowing. With a limit of 100
      // and 90 already counted, an entry of 20 fails because 20 > 10.
      if (f.sizeKnown && f.size > options_.limits.maxTotalBytes - total) {
        *err = "the archive unpacks to more than allowed";
        return false;
      }
      if (f.sizeKnown) total += f.size;
    }
    return true;
  }

  // True (with *err) once the caller has asked the extraction to stop.
  bool Cancelled(std::string* err) const {
    if (!options_.cancelled || !options_.cancelled()) return false;
    *err = "cancelled";
    return true;
  }

  // One read of the whole archive through libarchive; with stage, the files are written
  // into the staging folder as they come.
  bool ReadAll(bool stage, std::string* err) {
    // The sets are rebuilt on each pass, since ReadAll runs once to verify and once to stage.
    dirs_.clear();
    files_.clear();
    staged_.clear();
    // Rewound so that each pass gives libarchive the archive from its first byte.
    if (lseek(fd_, 0, SEEK_SET) != 0) {
      *err = Errno("cannot read the archive " + archive_);
      return false;
    }
    Utf8Locale utf8;
    struct archive* a = archive_read_new();
    // Only the staging pass creates a disk writer; ReadEntries and ReadFile take a null out to
    // mean verify only.
    struct archive* out = stage ? archive_write_disk_new() : nullptr;
    bool ok = ReadEntries(a, out, err);
    if (out) archive_write_free(out);
    archive_read_free(a);
    return ok;
  }

  bool ReadEntries(struct archive* a, struct archive* out, std::string* err) {
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    // Names without the Unicode flag were written in the Chinese code page.
    archive_read_set_format_option(a, "rar", "hdrcharset", "CP936");
    if (out) {
      // The writer refuses paths that go through links or contain .. components, and sets file
      // times from the entries.
      archive_write_disk_set_options(out, ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                              ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                              ARCHIVE_EXTRACT_TIME);
    }
    if (archive_read_open_fd(a, fd_, 65536) != ARCHIVE_OK) {
      *err = std::string("cannot open the archive: ") + archive_error_string(a);
      return false;
    }
    std::size_t index = 0;
    std::uint64_t total = 0;
    for (;;) {
      if (Cancelled(err)) return false;
      struct archive_entry* e = nullptr;
      int rc = archive_read_next_header(a, &e);
      if (rc == ARCHIVE_EOF) break;
      if (rc != ARCHIVE_OK) {
        const char* why = archive_error_string(a);
        *err = std::string("damaged archive: ") + (why ? why : "unreadable header");
        return false;
      }
      // libarchive's entries and the headers walked are the same list, in the same order.
      if (index >= headers_.files.size()) {
        *err = "damaged archive: an entry that the headers do not show";
        return false;
      }
      // headers_ and libarchive's entries are paired by position, so a missing or extra entry on
      // either side fails.
      const RarFileHeader& header = headers_.files[index++];
      const char* raw = archive_entry_pathname_utf8(e);
      if (!raw) {
        *err = "an entry name cannot be read";
        return false;
      }
      // RAR 5 names are UTF-8 as stored: a shorter C string was cut at a NUL.
      if (headers_.format == 5 && std::strlen(raw) != header.name.size()) {
        *err = std::string("an entry name cannot be read whole: ") + raw;
        return false;
      }
      std::string clean;
      if (!CleanEntryName(raw, &clean)) {
        *err = std::string("unsafe entry name: ") + raw;
        return false;
      }
      // A link is refused whether libarchive or the header walk reports it.
      if (archive_entry_hardlink(e) || archive_entry_symlink(e) || header.link) {
        *err = std::string("link entry refused: ") + raw;
        return false;
      }
      if (archive_entry_is_encrypted(e) || header.encrypted) {
        *err = std::string("encrypted entry: ") + raw;
        return false;
      }
      mode_t type = archive_entry_filetype(e);
      if (type == AE_IFDIR) {
        if (!header.dir) {
          *err = std::string("damaged archive: the headers and the entries disagree at ") + raw;
          return false;
        }
        // An empty clean name is the destination itself and needs no folder.
        if (!clean.empty()) dirs_.insert(clean);
        continue;  // folders are made as the files need them
      }
      if (type != AE_IFREG || clean.empty()) {
        *err = std::string("entry of a kind that is not extracted: ") + raw;
        return false;
      }
      if (header.dir) {
        *err = std::string("damaged archive: the headers and the entries disagree at ") + raw;
        return false;
      }
      // Every file must carry a CRC32 or a BLAKE2sp hash, so ReadFile always has something to
      // check.
      if (!header.hasCrc && header.blake2sp.empty()) {
        *err = std::string("the archive records no CRC or hash for ") + raw;
        return false;
      }
      // Read here, before ReadFile sets the entry's bits to 0600 for staging.
      const mode_t perm = archive_entry_perm(e) & 07777;
      if (!PlanFile(clean, err) || !ReadFile(a, out, e, header, clean, &total, err)) return false;
      // A name seen again is verified and written to its staging path again, but it keeps one
      // place in staged_, with the bits of its first entry.
      if (files_.insert(clean).second) staged_.push_back({clean, perm});
    }
    if (index != headers_.files.size()) {
      *err = "damaged archive: the entries end before the headers do";
      return false;
    }
    if (files_.empty()) {
      *err = "the archive holds no file";
      return false;
    }
    return true;
  }

  bool PlanFile(const std::string& clean, std::string* err) {
    // Conflicts are caught in either order. A file a followed by a/b fails on the parent a; a/b
    // followed by a fails because a is already a folder.
    for (const std::string& p : Parents(clean)) {
      if (files_.count(p)) {
        *err = "an entry is both a file and a folder: " + p;
        return false;
      }
      dirs_.insert(p);
    }
    if (dirs_.count(clean)) {
      *err = "an entry is both a file and a folder: " + clean;
      return false;
    }
    return true;
  }

  // Unpacks one file, checking its size, CRC32 and BLAKE2sp hash against what its header
  // records; with out, writes it into the staging folder.
  bool ReadFile(struct archive* a, struct archive* out, struct archive_entry* e,
                const RarFileHeader& header, const std::string& clean, std::uint64_t* total,
                std::string* err) {
    const std::string path = StagedPath(staging_, clean);
    if (out) {
      // The entry is redirected to its place in the staging folder and staged as 0600; the final
      // bits are set in Apply.
      archive_entry_set_pathname_utf8(e, path.c_str());
      archive_entry_set_perm(e, 0600);
      if (archive_write_header(out, e) != ARCHIVE_OK) {
        *err = std::string("cannot stage ") + clean + ": " + archive_error_string(out);
        return false;
      }
    }
    // crc32_z with a null buffer returns the starting value of the CRC.
    uLong crc = crc32_z(0, Z_NULL, 0);
    blake2sp_state hash;
    const bool hashed = !header.blake2sp.empty();
    if (hashed) blake2sp_init(&hash, BLAKE2S_OUTBYTES);
    std::uint64_t size = 0;
    for (;;) {
      if (Cancelled(err)) return false;
      const void* buf = nullptr;
      size_t n = 0;
      la_int64_t offset = 0;
      int rc = archive_read_data_block(a, &buf, &n, &offset);
      if (rc == ARCHIVE_EOF) break;
      if (rc != ARCHIVE_OK) {
        const char* why = archive_error_string(a);
        *err = "cannot unpack " + clean + ": " + (why ? why : "data error");
        return false;
      }
      // Blocks must come in order with no gaps: each offset must equal the number of bytes counted
      // so far.
      if (offset < 0 || static_cast<std::uint64_t>(offset) != size) {
        *err = "cannot unpack " + clean + ": data out of order";
        return false;
      }
      // total is shared by all files of this pass, so the limit holds for the whole archive. It is
      // checked before each addition, so it cannot overflow.
      if (n > options_.limits.maxTotalBytes - *total) {
        *err = "the archive unpacks to more than allowed";
        return false;
      }
      *total += n;
      size += n;
      if (n > 0) crc = crc32_z(crc, static_cast<const Bytef*>(buf), n);  // a null buffer resets it
      if (n > 0 && hashed) blake2sp_update(&hash, static_cast<const std::uint8_t*>(buf), n);
      if (out && Failing(Step::kStage, clean)) {
        *err = Errno("cannot stage " + clean);
        return false;
      }
      if (out && archive_write_data_block(out, buf, n, offset) != ARCHIVE_OK) {
        *err = std::string("cannot stage ") + clean + ": " + archive_error_string(out);
        return false;
      }
    }
    // Size, CRC and hash are compared only after the last block. On the staging pass a damaged
    // file may already be partly written in the staging folder, but the run stops before anything
    // is applied.
    if (header.sizeKnown && size != header.size) {
      *err = "damaged archive: " + clean + " unpacks to " + std::to_string(size) +
             " bytes where its header says " + std::to_string(header.size);
      return false;
    }
    if (header.hasCrc && static_cast<std::uint32_t>(crc) != header.crc) {
      *err = "damaged archive: the data of " + clean + " does not match its CRC";
      return false;
    }
    if (hashed) {
      unsigned char digest[BLAKE2S_OUTBYTES];
      blake2sp_final(&hash, digest, sizeof digest);
      // The header's hash must equal all BLAKE2S_OUTBYTES bytes of the digest.
      if (header.blake2sp.compare(0, std::string::npos, reinterpret_cast<const char*>(digest), sizeof digest) != 0) {
        *err = "damaged archive: the data of " + clean + " does not match its hash";
        return false;
      }
    }
    if (!out) return true;
    if (archive_write_finish_entry(out) != ARCHIVE_OK) {
      *err = std::string("cannot stage ") + clean + ": " + archive_error_string(out);
      return false;
    }
    // The staged file is flushed so that its data is on disk before the commit moves it.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
      *err = Errno("cannot stage " + clean);
      if (fd >= 0) close(fd);
      return false;
    }
    close(fd);
    return true;
  }

  // The files given beside the archive, staged as its own are; they win over its entries.
  bool StageAlongside(std::string* err) {
    for (const auto& [rel, bytes] : options_.alongside) {
      std::string clean;
      // PlanFile sets its own message on a conflict; a bad or empty name gets the general message.
      if (!CleanEntryName(rel, &clean) || clean.empty() || !PlanFile(clean, err)) {
        if (err->empty()) *err = "unsafe name of a file to install: " + rel;
        return false;
      }
      const std::string path = StagedPath(staging_, clean);
      std::error_code ec;
      std::filesystem::create_directories(ParentOf(path), ec);
      // Removes any archive entry of the same name that is already staged, so the O_EXCL open
      // succeeds and the file given here replaces it.
      unlink(path.c_str());
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      bool ok = fd >= 0 && safefile::WriteAll(fd, bytes) && fsync(fd) == 0;
      if (fd >= 0 && close(fd) != 0) ok = false;
      if (!ok) {
        *err = Errno("cannot stage " + clean);
        return false;
      }
      // If the name was already an archive entry, staged_ keeps that entry's bits; otherwise the
      // file is planned with 0644.
      if (files_.insert(clean).second) staged_.push_back({clean, 0644});
    }
    return true;
  }

  // Every folder on the way must be a real folder (no links followed) and no file may
  // stand where a folder is needed or the reverse; checked before anything is replaced.
  bool CheckDestinations(std::string* err) {
    for (const std::string& d : dirs_) {
      struct stat st;
      std::string path = dest_ + "/" + d;
      // A missing folder is accepted and is made at the commit. Anything else at that path fails,
      // including a link, because lstat does not follow it.
      if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
          *err = "not a folder in the installation: " + d;
          return false;
        }
      } else if (errno != ENOENT) {
        *err = Errno("cannot inspect " + d);
        return false;
      }
    }
    for (const Staged& s : staged_) {
      struct stat st;
      std::string path = dest_ + "/" + s.rel;
      if (lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
          *err = "a folder stands where a file goes: " + s.rel;
          return false;
        }
        // Anything at a file's path that is not a folder, a link included, counts as existing and
        // is backed up. Only a regular file passes its permission bits, without the set-id and
        // sticky bits, on to the new file.
        existing_.insert(s.rel);
        if (S_ISREG(st.st_mode)) keep_[s.rel] = st.st_mode & 0777;
      } else if (errno != ENOENT) {
        *err = Errno("cannot inspect " + s.rel);
        return false;
      }
    }
    return true;
  }

  // True when the test hook makes this step fail (errno EIO).
  bool Failing(Step step, const std::string& rel) const {
    if (!options_.failStep || !options_.failStep(step, rel)) return false;
    errno = EIO;
    return true;
  }

  // Keeps the old file at backup: a hard link, or where no link can be made (a file
  // system without them) a copy; either is checked before the old file is replaced.
  bool BackUp(const std::string& rel, const std::string& path, const std::string& backup,
              std::string* err) const {
    struct stat old;
    if (lstat(path.c_str(), &old) != 0) {
      *err = Errno("cannot inspect " + rel);
      return false;
    }
    // The test hook can force the link to fail, so that the copy path runs.
    const bool linked = !Failing(Step::kBackupLink, rel) && link(path.c_str(), backup.c_str()) == 0;
    if (!linked) {
      // Clears whatever stands at backup so that CopyFile, which never overwrites, can create it.
      unlink(backup.c_str());
      // Only a regular file can be copied; an existing entry of another kind that cannot be
      // hard-linked fails here.
      if (!S_ISREG(old.st_mode) || Failing(Step::kBackupCopy, rel) || !CopyFile(path, backup, old)) {
        *err = Errno("cannot back up " + rel);
        unlink(backup.c_str());
        return false;
      }
    }
    struct stat kept;
    const bool same =
        !Failing(Step::kBackupCheck, rel) &&
        (linked ? lstat(backup.c_str(), &kept) == 0 && kept.st_ino == old.st_ino && kept.st_dev == old.st_dev
                : SameContent(path, backup, old));
    if (!same) {
      *err = "the backup of " + rel + " does not match it";
      unlink(backup.c_str());
      return false;
    }
    return true;
  }

  // Sets the bits and backs up the old files, all before the commit; then puts the files in
  // place, or undoes that when a step fails.
  bool Apply(std::string* err) {
    CommitPlan plan;
    for (const std::string& d : dirs_) {  // std::set: parents sort before children
      struct stat st;
      if (lstat((dest_ + "/" + d).c_str(), &st) != 0) plan.newDirs.push_back(d);
    }
    std::set<std::string> folders = {staging_ + "/new", staging_ + "/old"};
    for (size_t i = 0; i < staged_.size(); ++i) {
      const Staged& s = staged_[i];
      const std::string from = StagedPath(staging_, s.rel);
      const std::string to = dest_ + "/" + s.rel;
      auto kept = keep_.find(s.rel);
      // An existing regular file keeps its bits. A new file takes the entry's bits without group
      // and other write, plus owner read: 0666 gives 0644 and 0200 gives 0600.
      mode_t mode = kept != keep_.end() ? kept->second : ((s.entryMode & 0755) | S_IRUSR);
      if (IsProgram(options_, s.rel)) mode = Executable(mode);
      // Modes are set on the staged files before the commit, so a failure here leaves the
      // installation untouched.
      if (Failing(Step::kSetMode, s.rel) || chmod(from.c_str(), mode) != 0) {
        *err = Errno("cannot replace " + s.rel);
        return false;
      }
      const bool hasOld = existing_.count(s.rel) != 0;
      // Every old file is backed up before any file is replaced, so one failed backup stops the
      // run with nothing changed.
      if (hasOld && !BackUp(s.rel, to, BackupPath(staging_, i), err)) return false;
      plan.files.push_back({s.rel, hasOld});
      folders.insert(ParentOf(from));
    }
    // The staging folders that hold new files and backups are flushed, so their entries are on
    // disk before Commit.
    for (const std::string& folder : folders) {
      int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const bool synced = fd >= 0 && fsync(fd) == 0;
      if (fd >= 0) close(fd);
      if (!synced) {
        *err = Errno("cannot flush " + folder);
        return false;
      }
    }
    if (!Commit(staging_, plan, options_.failStep, err)) return false;
    // After a successful roll forward the staged copies and backups are no longer needed. The
    // staging folder is removed and staging_ cleared, so the destructor does not touch it.
    if (RollForward(staging_, dest_, plan, options_.failStep, err)) {
      for (const CommitFile& f : plan.files) written_.push_back(f.rel);
      std::string ignored;
      RemoveStaging(staging_, options_.failStep, &ignored);
      staging_.clear();
      return true;
    }
    // What cannot be undone now stays in the staging folder for the next start's repair.
    if (!RollBack(staging_, dest_, plan, options_.failStep, err)) keepStaging_ = true;
    return false;
  }

  std::string archive_, dest_;
  const Options& options_;
  // Closed by the destructor.
  int fd_ = -1;
  std::uint64_t archiveSize_ = 0;
  RarHeaders headers_;
  std::string staging_;
  // Set when a rollback fails, so the destructor leaves the staging folder in place.
  bool keepStaging_ = false;
  std::set<std::string> dirs_;
  std::set<std::string> files_;
  std::vector<Staged> staged_;
  std::set<std::string> existing_;      // staged files that replace something
  std::map<std::string, mode_t> keep_;  // ... and the bits of those that are regular files
  std::vector<std::string> written_;
};

}  // namespace

// Each call uses its own Extraction, so no state carries over from one extraction to the next.
Result ExtractRar(const std::string& archivePath, const std::string& destDir,
                  const Options& options) {
  Extraction x(archivePath, destDir, options);
  return x.Run();
}

Result CheckRar(const std::string& archivePath, const Options& options) {
  Extraction x(archivePath, std::string(), options);
  return x.Check();
}

}  // namespace extract
