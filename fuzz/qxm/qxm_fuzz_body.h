#pragma once
// One run of the QXM reader on untrusted bytes, with the reader's promises checked:
// a refused file leaves no page and an empty folder; an accepted one names only files of
// each page's own number, and what it accepted saves and reads back into the same pages.
// Shared by the libFuzzer target and the corpus replay test.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mms_document.h"

namespace qxm_fuzz {

inline void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline size_t FolderEntries(const std::string& dir) {
  size_t n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") ++n;
    }
    ::closedir(d);
  }
  return n;
}

// Non-empty pages in order: play time, then each name's extension and its file's bytes.
// Play times count only with the auto page-turn flag on: with it off a save marks every page
// 1000 and a read gives every page 8, whatever the earlier blocks said.
inline std::vector<std::string> Summary(const CMmsDocument& doc) {
  std::vector<std::string> pages;
  for (int p = 0; p < kMaxPages; ++p) {
    const PageRecord& rec = doc.Page(p);
    if (!rec.HasAnyName()) continue;
    std::string s = doc.m_bAutoTurn == 1 ? std::to_string(rec.playTime) : "-";
    for (int slot = 0; slot < PageRecord::kSlotCount; ++slot) {
      std::string name = rec.Name(static_cast<PageRecord::Slot>(slot));
      s += "|" + CMmsDocument::GetFileExt(name) + ":";
      if (!name.empty()) s += Read(doc.WorkFile(name));
    }
    pages.push_back(s);
  }
  return pages;
}

// Empty when every promise held, otherwise what broke.
inline std::string Check(const uint8_t* data, size_t size, const std::string& scratch) {
  CMmsDocument doc;
  doc.m_strWorkFolder = scratch + "/MakeTemp";
  ::mkdir(doc.m_strWorkFolder.c_str(), 0755);
  doc.Clear();
  const std::string in = scratch + "/in.qxm";
  Write(in, data, size);
  doc.m_strPath = in;
  const int result = doc.ReadResourceFile();
  if (result == 0) {
    for (int p = 0; p < kMaxPages; ++p)
      if (doc.Page(p).HasAnyName()) return "refused file left page " + std::to_string(p);
    if (FolderEntries(doc.m_strWorkFolder) != 0) return "refused file left files";
    return std::string();
  }
  for (int p = 0; p < kMaxPages; ++p) {
    char own[8];
    std::snprintf(own, sizeof own, "%02d.", p);
    for (int slot = 0; slot < PageRecord::kSlotCount; ++slot) {
      std::string name = doc.Page(p).Name(static_cast<PageRecord::Slot>(slot));
      if (!name.empty() && name.compare(0, 3, own) != 0)
        return "page " + std::to_string(p) + " names " + name;
    }
  }
  const std::vector<std::string> first = Summary(doc);
  if (first.empty()) return std::string();  // nothing to save (a save refuses it)
  const int32_t autoTurn = doc.m_bAutoTurn;
  doc.m_strPath = scratch + "/out.qxm";
  if (doc.WriteResourceFile() != 1) return "accepted message could not be saved";
  doc.Clear();
  doc.m_strPath = scratch + "/out.qxm";
  if (doc.ReadResourceFile() != 1) return "saved message was refused";
  if (Summary(doc) != first) return "saved message read back differently";
  if (doc.m_bAutoTurn != autoTurn) return "auto page-turn flag changed";
  doc.Clear();
  return std::string();
}

}  // namespace qxm_fuzz
