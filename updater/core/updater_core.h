#pragma once
// What the updater needs beside its window: the base address and caption from
// "Company_Info.ini", and the three outside operations (notice fetch, archive download,
// extraction), which tests replace.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ini_store.h"

namespace updater {

// Base address chosen by the first value of "Create_Line": -1 or 0 the first service
// host ("Service_Host"/"Line1"), any other integer the second ("Line2"). A missing
// section or a value that is not an integer counts as no choice (-1). A host that is
// not an http:// or https:// address ending in "/" gives "".
std::string ServiceHostFrom(const IniStore& company);

// First value of "Create_Form_Caption" (GBK); false when the section has no entry.
bool BrandCaption(const IniStore& company, std::string* caption);

// Largest archive the updater downloads.
constexpr std::int64_t kMaxDownloadBytes = 256ll << 20;
// The whole download of the release archive, however slowly it arrives.
constexpr long kDownloadDeadlineMs = 30L * 60 * 1000;

// The programs of the suite, relative to the installation folder; they stay executable.
const std::vector<std::string>& SuitePrograms();

// Files given by relative path and bytes.
using Files = std::vector<std::pair<std::string, std::string>>;

struct Deps {
  // GET of the notice into *body (GBK bytes); false on any failure.
  std::function<bool(const std::string& url, std::string* body)> fetchNotice;
  // Download of url into file; cancelled() turns true when the window is closing.
  // True only when the whole file arrived.
  std::function<bool(const std::string& url, const std::string& file,
                     const std::function<bool()>& cancelled)>
      downloadFile;
  // Check and extraction of the archive over dest, run off the window thread, the files
  // of alongside (relative path, bytes) put in place in the same commit; false (and
  // *error) when anything fails. cancelled() turns true when the window is closing.
  std::function<bool(const std::string& archive, const std::string& dest, const Files& alongside,
                     std::string* error, const std::function<bool()>& cancelled)>
      extractArchive;
};

// The real operations: libcurl for both transfers, libarchive for the extraction.
Deps RealDeps();

// Request headers of the notice fetch, in order.
std::vector<std::pair<std::string, std::string>> NoticeHeaders(const std::string& url);

}  // namespace updater
