#pragma once
// Extraction of a release archive (RAR 4 or RAR 5) over an installation folder.
//
// The whole archive is first read and checked, writing nothing: every block header
// (its CRC, the chain of sizes, the end-of-archive block), and every file's unpacked
// size and the CRC32 or BLAKE2sp hash its header records. Then every entry is written into
// a staging folder inside the destination, checked again, each file to be replaced backed
// up, and the update committed and put in place all or nothing (see update_commit.h). An
// archive that is refused or fails at any step leaves the destination as it was; an
// extraction that ends midway (the process killed) is finished or undone by RepairUpdate.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "update_commit.h"

namespace extract {

struct Limits {
  std::uint64_t maxArchiveBytes = 256ull << 20;  // size of the archive file
  std::uint64_t maxTotalBytes = 1ull << 30;      // sum of all unpacked file data
  std::size_t maxEntries = 10000;                // file and service headers in the archive
};

struct Options {
  Limits limits;
  // Paths relative to the destination ("smsdesk", "Vexmora/Vexorin") that must be
  // executable after extraction, whatever the archive says.
  std::vector<std::string> programs;
  // Files put in place with the archive's, in the same commit: (relative path, bytes). One
  // the archive holds too is taken from here.
  std::vector<std::pair<std::string, std::string>> alongside;
  StepHook failStep;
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
// truncated (see ReadRarHeaders), holds no file, a file's data does not match its size,
// CRC32 or BLAKE2sp hash or has neither recorded, an entry has a name with a NUL, "..", an absolute or
// drive-letter path, is a link, a device or any type other than a file or folder, is
// encrypted, or when a limit is passed. Names stored without the Unicode flag are read
// as GBK. A file that is replaced keeps its permission bits; a new file takes the
// archive's bits without set-id and group/other write bits.
Result ExtractRar(const std::string& archivePath, const std::string& destDir,
                  const Options& options = Options());

// The first step of ExtractRar alone: reads and checks the whole archive, writes nothing.
Result CheckRar(const std::string& archivePath, const Options& options = Options());

}  // namespace extract
