/*
 * Keeps one message as an array of page records that name files in the working folder, and writes
 * those files as pictures, sounds and texts are set. Every write of a page file is checked against
 * the QXM cap, with OnFileTooLarge told of a refusal, and goes through WriteWorkFile, which needs
 * a working folder. Before a page writes or deletes its own numbered file, PrepareWrite renumbers
 * every page's files when another page still names that file, so the write cannot take another
 * page's item. Open and SaveAs refuse any path inside the working folder.
 */
#include "mms_document.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "doc_files.h"
#include "imaging.h"
#include "qxm_format.h"
#include "safe_file.h"

namespace {

// Sources the user picks may be links; files of the working folder are never followed.
bool ReadSource(const std::string& path, bool followLinks, std::string* out) {
  // The read is capped at the picture reader's maxFileBytes, for sounds and texts as well as for
  // pictures.
  return docfiles::ReadCapped(path, followLinks, imaging::GetLimits().maxFileBytes, out);
}

bool Exists(const std::string& path) {
  struct stat st;
  // stat follows a link, so a link to a missing file is absent here but present to LinkExists.
  return ::stat(path.c_str(), &st) == 0;
}

bool LinkExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

using docfiles::LowerAscii;

// Real path of an existing folder, or of the folder part of a path that may not exist yet.
std::string Canonical(const std::string& path) {
  // realpath only resolves an existing path; when it fails, the last component is split off and
  // its folder resolved recursively, e.g. "/tmp/work/new.txt" becomes Canonical("/tmp/work") +
  // "/new.txt".
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string r(real);
    std::free(real);
    return r;
  }
  size_t slash = path.find_last_of('/');
  // A bare name is resolved against the current folder.
  if (slash == std::string::npos) return Canonical(".") + "/" + path;
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  std::string parent = Canonical(dir);
  // A parent of "/" gives "/name" rather than "//name".
  return (parent == "/" ? "" : parent) + "/" + path.substr(slash + 1);
}

}  // namespace

CMmsDocument::CMmsDocument() = default;
CMmsDocument::~CMmsDocument() = default;

void CMmsDocument::EmptyPages() {
  for (PageRecord& p : m_pages) p.Empty();
}

int CMmsDocument::InitPages() {
  EmptyPages();
  return 1;
}

void CMmsDocument::Clear() {
  m_bModified = 0;
  m_pCurFrame = nullptr;
  DeleteTempFiles();
  m_strPath.clear();
  EmptyPages();
}

void CMmsDocument::Reset() { Clear(); }

void CMmsDocument::DeleteTempFiles() {
  // Every entry of the working folder is unlinked, whether or not a page names it; nothing happens
  // without a working folder or when it cannot be opened.
  if (m_strWorkFolder.empty()) return;
  DIR* dir = ::opendir(m_strWorkFolder.c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    ::unlink(WorkFile(name).c_str());  // a subfolder simply stays
  }
  ::closedir(dir);
}

std::string CMmsDocument::GetFileExt(const std::string& path) { return docfiles::FileExt(path); }

int CMmsDocument::GetImageType(const std::string& ext) {
  return imaging::FormatFromExtension(ext);
}

int64_t CMmsDocument::ReadWholeFile(const std::string& path, std::string* buffer) {
  // An empty file and a failed read both give 0, with the buffer empty in both cases.
  buffer->clear();
  if (!ReadSource(path, true, buffer)) {
    buffer->clear();
    return 0;
  }
  return static_cast<int64_t>(buffer->size());
}

int64_t CMmsDocument::GetFileSize(const std::string& path) {
  struct stat st;
  // A missing or unreadable file gives 0, so a size check passes it and the read that follows
  // fails instead.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool CMmsDocument::IsInsideWorkFolder(const std::string& path) const {
  if (m_strWorkFolder.empty() || path.empty()) return false;
  std::string folder = Canonical(m_strWorkFolder);
  std::string target = Canonical(path);
  // Both paths are compared resolved, and the trailing slash keeps a sibling such as /tmp/work2
  // from counting as inside /tmp/work.
  return target == folder || target.compare(0, folder.size() + 1, folder + "/") == 0;
}

bool CMmsDocument::WriteWorkFile(const std::string& name, const std::string& data) const {
  if (m_strWorkFolder.empty()) return false;
  // Without a working folder nothing is written.
  return safefile::ReplaceFile(WorkFile(name), data);
}

bool CMmsDocument::WritePageFile(const std::string& name, const std::string& data,
                                 const std::string& what) {
  // The check is on the bytes actually written; what only names the file in the report.
  if (static_cast<int64_t>(data.size()) > qxm::kMaxFileBytes) {
    OnFileTooLarge(what, qxm::kMaxFileBytes);
    return false;
  }
  return WriteWorkFile(name, data);
}

bool CMmsDocument::CopyIntoWorkFolder(const std::string& source, const std::string& name) {
  // A source over the cap is refused before it is read; the bytes read are checked again by
  // WritePageFile.
  if (GetFileSize(source) > qxm::kMaxFileBytes) {
    OnFileTooLarge(source, qxm::kMaxFileBytes);
    return false;
  }
  std::string data;
  if (!ReadSource(source, true, &data)) return false;
  return WritePageFile(name, data, source);
}

bool CMmsDocument::NamedByOtherPage(int page, const std::string& name) const {
  // All five slots of every other page count, the reserved ones included.
  for (int q = 0; q < kMaxPages; ++q) {
    if (q == page) continue;
    for (int s = 0; s < PageRecord::kSlotCount; ++s)
      if (Page(q).Name(static_cast<PageRecord::Slot>(s)) == name) return true;
  }
  return false;
}

// Before page writes or deletes one of its own files: a page that still names that file
// gets its files under its own number first.
void CMmsDocument::PrepareWrite(int page, const std::string& name) {
  if (NamedByOtherPage(page, name)) AdoptOwnNumbers();
}

bool CMmsDocument::AdoptOwnNumbers() {
  static const PageRecord::Slot kSlots[] = {PageRecord::kPicture, PageRecord::kSound,
                                            PageRecord::kText};
  static const char* kDefaultExt[] = {".jpg", ".mid", ".txt"};
  struct Move {
    int page;
    PageRecord::Slot slot;
    std::string target;
    std::string data;
    bool present;
  };
  // All files are read before any is written, so when two pages' numbers cross (page 0 naming
  // 01.jpg, page 1 naming 00.jpg) each old file's bytes are taken before its name is reused as a
  // target.
  std::vector<Move> moves;
  for (int p = 0; p < kMaxPages; ++p) {
    for (int i = 0; i < 3; ++i) {
      std::string name = Page(p).Name(kSlots[i]);
      if (name.empty()) continue;
      std::string ext = LowerAscii(GetFileExt(name));
      // An extension is kept only when, lower-cased, it is one to five letters or digits and the
      // name does not start with a dot: on page 2 "photo.JPEG" becomes "02.jpeg", "a.b-c" becomes
      // "02.jpg".
      bool sane = !ext.empty() && ext.size() <= 5 && name.find('.') != 0;
      for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) sane = false;
      // A text always ends up as NN.txt, whatever its old extension.
      if (kSlots[i] == PageRecord::kText) sane = ext == "txt";
      std::string target = PageFileName(p, sane ? "." + ext : kDefaultExt[i]);
      // A name already in its page's form is left untouched.
      if (target == name) continue;
      Move m{p, kSlots[i], target, std::string(), false};
      // A file missing from the working folder only gets its new name; nothing is written for it.
      m.present = ReadSource(WorkFile(name), false, &m.data);
      moves.push_back(std::move(m));
    }
  }
  bool ok = true;
  for (Move& m : moves) {
    // A failed write keeps that page's old name and makes the result false; the other moves still
    // go on.
    if (m.present && !WriteWorkFile(m.target, m.data)) {
      ok = false;
      continue;
    }
    Page(m.page).SetName(m.slot, m.target);
  }
  return ok;
}

int CMmsDocument::SetText(int page, const std::string& text, int /*show*/) {
  // An empty text takes the delete path, so no empty NN.txt is written.
  if (text.empty()) return DeleteText(page);
  const std::string name = PageFileName(page, ".txt");
  // Renumbering first keeps another page that names NN.txt from losing its file to this write.
  PrepareWrite(page, name);
  // The name is set only after the write succeeds, so a failure leaves the page unchanged.
  if (!WritePageFile(name, text, WorkFile(name))) return 0;
  Page(page).SetName(PageRecord::kText, name);
  m_bModified = 1;
  return 1;
}

int CMmsDocument::DeleteText(int page) {
  const std::string name = PageFileName(page, ".txt");
  PrepareWrite(page, name);
  // The name is emptied before the unlink, so a failed unlink still leaves the page without text.
  Page(page).SetName(PageRecord::kText, "");
  const std::string path = WorkFile(name);
  // lstat lets a link itself be removed; a file that is not there counts as deleted.
  if (LinkExists(path) && ::unlink(path.c_str()) != 0) {
    OnFileError(path);
    return 0;
  }
  m_bModified = 1;
  return 1;
}

void CMmsDocument::DeletePicture(int page) {
  // Only the name is cleared; the file stays in the working folder until DeleteTempFiles.
  Page(page).SetName(PageRecord::kPicture, "");
  m_bModified = 1;
}

void CMmsDocument::DeleteSound(int page) {
  Page(page).SetName(PageRecord::kSound, "");
  m_bModified = 1;
}

int CMmsDocument::SetPicture(int page, const std::string& source, int /*show*/) {
  // Exists follows links, so a link to a picture is accepted as the source.
  if (source.empty() || !Exists(source)) return 0;
  const int format = GetImageType(GetFileExt(source));
  const std::string jpgName = PageFileName(page, ".jpg");
  const std::string gifName = PageFileName(page, ".gif");
  // Both names are prepared because the picture may end up as either NN.jpg or NN.gif.
  PrepareWrite(page, jpgName);
  PrepareWrite(page, gifName);
  // A GIF is copied byte for byte, checked only against the QXM cap.
  if (format == imaging::kGif) {
    if (!CopyIntoWorkFolder(source, gifName)) return 0;
    Page(page).SetName(PageRecord::kPicture, gifName);
    m_bModified = 1;
    return 1;
  }
  // Any other picture is checked against the picture reader's cap before it is read and decoded.
  if (GetFileSize(source) > imaging::GetLimits().maxFileBytes) {
    OnFileTooLarge(source, imaging::GetLimits().maxFileBytes);
    return 0;
  }
  std::string bytes;
  if (!imaging::ReadPictureFile(source, &bytes)) return 0;
  // Without a rule source the default PictureRule is used.
  const PictureRule rule = m_pictureRule ? m_pictureRule() : PictureRule();
  imaging::Picture picture;
  auto resample = [&] {
    // Each step resamples the picture as it stands after the step before.
    for (const PictureStep& step : PictureFitSteps(picture.Width(), picture.Height(), rule))
      picture.Resample(step.width, step.height);
  };
  // A JPEG the rule resamples goes straight to the page JPEG; anything else is decoded and
  // resampled step by step.
  std::string encoded;
  const bool fast = FitPageJpeg(bytes, format, rule, &encoded);
  bool jpeg = fast;
  if (!fast) {
    if (!picture.LoadFromMemory(std::move(bytes), format)) return 0;
    // Under keepSmallJpeg, a JPEG within maxWidth by maxHeight is copied unchanged, with no
    // resampling or re-encoding.
    if (rule.keepSmallJpeg == 1 && picture.Width() <= rule.maxWidth && picture.Height() <= rule.maxHeight &&
        format == imaging::kJpg && picture.DecodedFormat() == imaging::kJpg) {
      // Only JPEG bytes are kept as NN.jpg: a picture of another kind named .jpg is re-encoded.
      if (!CopyIntoWorkFolder(source, jpgName)) return 0;
      Page(page).SetName(PageRecord::kPicture, jpgName);
      m_bModified = 1;
      return 1;
    }
    resample();
    picture.SetJpegQuality(static_cast<uint8_t>(PictureJpegQuality(rule)));
    jpeg = picture.Encode(imaging::kJpg, &encoded);
  }
  // An encoded JPEG that fits the QXM cap is written as NN.jpg; a failed encode or write falls
  // back to a GIF.
  std::string name = jpgName;
  if (jpeg && static_cast<int64_t>(encoded.size()) > qxm::kMaxFileBytes) {
    OnFileTooLarge(source, qxm::kMaxFileBytes);  // a GIF of it would be larger still
    return 0;
  }
  if (!jpeg || !WriteWorkFile(jpgName, encoded)) {
    name = gifName;
    if (fast) {  // the fast path made no picture to encode as GIF
      if (!picture.LoadFromMemory(std::move(bytes), format)) return 0;
      resample();
    }
    // The GIF goes through WritePageFile, so it too is checked against the QXM cap.
    if (!picture.Encode(imaging::kGif, &encoded) || !WritePageFile(gifName, encoded, source)) return 0;
  }
  Page(page).SetName(PageRecord::kPicture, name);
  m_bModified = 1;
  return 1;
}

std::string CMmsDocument::SetSound(int page, const std::string& source) {
  if (source.empty() || !Exists(source)) return std::string();
  const std::string lower = LowerAscii(source);
  // The type is the last three characters of the whole lower-cased path, e.g. "Clip.AMR" on page 4
  // gives "04.amr"; any other type, such as "wav", is stored as NN.mid.
  const std::string type = lower.size() >= 3 ? lower.substr(lower.size() - 3) : lower;
  static const char* kKept[] = {"amr", "mp3", "mmf", "aac", "mfm", "adp"};
  std::string ext = "mid";
  for (const char* k : kKept)
    if (type == k) ext = k;
  const std::string name = PageFileName(page, "." + ext);
  PrepareWrite(page, name);
  if (!CopyIntoWorkFolder(source, name)) return std::string();
  Page(page).SetName(PageRecord::kSound, name);
  m_bModified = 1;
  return WorkFile(name);
}

int CMmsDocument::Open(const std::string& path) {
  // The path check comes before Clear, so a refused open leaves the current message as it was.
  if (path.empty() || IsInsideWorkFolder(path)) return 0;
  Clear();
  m_strPath = path;
  ReadResourceFile();
  return 1;
}

int CMmsDocument::SaveAs(const std::string& target, int /*message*/) {
  // The path is cleared first, so a refused save also leaves no path.
  m_strPath.clear();
  bool any = false;
  // A page counts when any of its five slots names a file.
  for (const PageRecord& p : m_pages) any = any || p.HasAnyName();
  if (!any || target.empty() || IsInsideWorkFolder(target)) return 0;
  m_strPath = target;
  if (!WriteResourceFile()) {
    m_strPath.clear();  // a failed save leaves no path that looks saved
    return 0;
  }
  m_bModified = 0;
  return 1;
}
