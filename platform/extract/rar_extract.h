#pragma once
// Extraction of a release archive (RAR 4 or RAR 5) over an installation folder.
//
// The whole archive is first read and checked, writing nothing: every block header
// (its CRC, the chain of sizes, the end-of-archive block), and every file's unpacked
// size and CRC32 against what its header records. Then every entry is written into a
// staging folder inside the destination, its CRC checked again; only then are the files
// renamed into place, each existing file backed up first. An archive that is refused or
// fails at any step leaves the destination as it was: replaced files are put back, new
// files and folders removed. Should putting one back fail, its backup stays in the
// staging folder and the error names it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace extract {

struct Limits {
  std::uint64_t maxArchiveBytes = 256ull << 20;  // size of the archive file
  std::uint64_t maxTotalBytes = 1ull << 30;      // sum of all unpacked file data
  std::size_t maxEntries = 10000;                // file and service headers in the archive
};

// The steps that put the staged files in place, in the order they run for each file.
enum class Step {
  kMakeFolder,   // a folder the archive needs
  kBackupLink,   // the old file kept as a hard link
  kBackupCopy,   // ... or, where no link can be made, as a copy
  kBackupCheck,  // the backup is the old file (same inode, or same bytes and mode)
  kSetMode,      // permission bits of the new file
  kReplace,      // the new file renamed over the old one
  kRestore,      // rollback: the old file back in place, or a new one removed
};

struct Options {
  Limits limits;
  // Paths relative to the destination ("smsdesk", "Vexmora/Vexorin") that must be
  // executable after extraction, whatever the archive says.
  std::vector<std::string> programs;
  // Tests make a step fail by returning true (rel: the file or folder, relative path).
  std::function<bool(Step step, const std::string& rel)> failStep;
  // Polled while the archive is read; true stops the extraction before anything is
  // replaced (once files are being put in place, that step runs to its end).
  std::function<bool()> cancelled;
};

struct Result {
  bool ok = false;
  std::string error;                  // why it failed (English, for tests and logs)
  std::vector<std::string> written;   // relative paths placed in the destination
};

// Extracts archivePath into destDir. Refuses the whole archive when it is damaged or
// truncated (see ReadRarHeaders), holds no file, a file's data does not match its size
// or CRC32 or has none recorded, an entry has a name with a NUL, "..", an absolute or
// drive-letter path, is a link, a device or any type other than a file or folder, is
// encrypted, or when a limit is passed. Names stored without the Unicode flag are read
// as GBK. A file that is replaced keeps its permission bits; a new file takes the
// archive's bits without set-id and group/other write bits.
Result ExtractRar(const std::string& archivePath, const std::string& destDir,
                  const Options& options = Options());

// The first step of ExtractRar alone: reads and checks the whole archive, writes nothing.
Result CheckRar(const std::string& archivePath, const Options& options = Options());

// Checks one entry name (UTF-8; "\" counts as a separator) and returns its components
// joined with "/" in *clean. False for a name that could leave the folder. An empty
// result ("./") is accepted here; the caller decides what it means.
bool CleanEntryName(const std::string& name, std::string* clean);

}  // namespace extract
