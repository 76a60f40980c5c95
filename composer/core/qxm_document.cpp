// The document's QXM operations: page list, resource file writer and reader.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "doc_files.h"
#include "mms_document.h"
#include "qxm_format.h"
#include "safe_file.h"

namespace {

using docfiles::LowerAscii;

bool ReadCapped(const std::string& path, int flags, int64_t cap, std::string* out) {
  return docfiles::ReadCapped(path, (flags & O_NOFOLLOW) == 0, cap, out);
}

// The file a save writes: the last component lower-cased, unless a file of that name in
// any letter case exists already, which is then overwritten under its own name.
std::string SaveTarget(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string lower = LowerAscii(base);
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return path;
  if (DIR* d = ::opendir(dir.c_str())) {
    std::string found;
    while (dirent* e = ::readdir(d)) {
      if (LowerAscii(e->d_name) == lower) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(d);
    if (!found.empty()) return prefix + found;
  }
  return prefix + lower;
}

}  // namespace

int CMmsDocument::WritePageList() {
  if (m_strWorkFolder.empty()) return 0;
  return safefile::ReplaceFile(WorkFile(qxm::kPageListName),
                               qxm::BuildPageList(m_pages, m_bAutoTurn == 1))
             ? 1
             : 0;
}

int CMmsDocument::WriteResourceFile() {
  if (m_strPath.empty()) return 0;
  const std::string target = SaveTarget(m_strPath);
  if (!WritePageList()) return 0;
  static const PageRecord::Slot kOrder[] = {PageRecord::kPicture, PageRecord::kSound,
                                            PageRecord::kText, PageRecord::kFourth,
                                            PageRecord::kFifth};
  std::vector<qxm::Entry> entries;
  qxm::Entry list{qxm::kPageListName, std::string()};
  if (!ReadCapped(WorkFile(qxm::kPageListName), O_NOFOLLOW, qxm::kMaxFileBytes, &list.data))
    return 0;
  if (!list.data.empty()) entries.push_back(std::move(list));
  for (const PageRecord& page : m_pages) {
    for (PageRecord::Slot s : kOrder) {
      qxm::Entry e{page.Name(s), std::string()};
      if (e.name.empty()) continue;
      // A page file over the cap fails the save; a missing or empty one (or a link) gives
      // no entry.
      const std::string path = WorkFile(e.name);
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > qxm::kMaxFileBytes) {
        OnFileTooLarge(path, qxm::kMaxFileBytes);
        return 0;
      }
      if (!ReadCapped(path, O_NOFOLLOW, qxm::kMaxFileBytes, &e.data) || e.data.empty()) continue;
      entries.push_back(std::move(e));
    }
  }
  std::string file;
  if (!qxm::EncodeEntries(entries, &file)) return 0;
  if (static_cast<int64_t>(file.size()) > qxm::kMaxFileBytes) {
    OnFileTooLarge(target, qxm::kMaxFileBytes);  // the reader would refuse it
    return 0;
  }
  return safefile::WriteFile(target, file) ? 1 : 0;
}

int CMmsDocument::ReadResourceFile() {
  // A file inside the working folder would be deleted by the emptying below.
  if (IsInsideWorkFolder(m_strPath)) return 0;
  DeleteTempFiles();
  if (m_strPath.empty() || m_strWorkFolder.empty()) return 0;
  std::string file;
  if (!ReadCapped(m_strPath, 0, qxm::kMaxFileBytes, &file)) return 0;
  std::vector<qxm::Entry> entries;
  if (!qxm::DecodeEntries(file, &entries)) return 0;
  // Names are compared without regard to ASCII case; a later entry replaces an earlier one.
  std::map<std::string, const std::string*> byName;
  for (const qxm::Entry& e : entries) byName[qxm::LowerGbk(e.name)] = &e.data;
  auto list = byName.find(qxm::LowerGbk(qxm::kPageListName));
  if (list == byName.end()) return 0;
  std::vector<qxm::ListedPage> listed;
  int32_t autoTurn = 1;
  const bool accepted = qxm::ParsePageList(*list->second, &listed, &autoTurn);
  m_bAutoTurn = autoTurn;
  if (!accepted) {
    DeleteTempFiles();
    EmptyPages();
    return 0;
  }
  // Each page keeps its files under its own number, whatever the list called them. Pages
  // that name one entry get links to one file: every writer in the working folder replaces
  // a file by renaming a new one over it, so a link never carries a change to another page.
  std::map<const std::string*, std::string> written;  // entry data -> the first file of it
  for (size_t k = 0; k < listed.size(); ++k) {
    const int page = static_cast<int>(k);
    PageRecord& rec = Page(page);
    rec.Empty();
    rec.playTime = listed[k].playTime;
    const struct {
      PageRecord::Slot slot;
      const std::string& name;
    } items[] = {{PageRecord::kPicture, listed[k].picture},
                 {PageRecord::kSound, listed[k].sound},
                 {PageRecord::kText, listed[k].text}};
    for (const auto& item : items) {
      if (item.name.empty()) continue;
      const std::string own = PageFileName(page, qxm::KeptExtension(item.name, item.slot));
      auto data = byName.find(item.name);
      if (data != byName.end() && !data->second->empty()) {
        auto first = written.find(data->second);
        const bool linked = first != written.end() &&
                            ::link(WorkFile(first->second).c_str(), WorkFile(own).c_str()) == 0;
        if (!linked && !WriteWorkFile(own, *data->second)) continue;  // not written: the page does not name it
        if (first == written.end()) written[data->second] = own;
      }
      rec.SetName(item.slot, own);
    }
  }
  WritePageList();
  return 1;
}
