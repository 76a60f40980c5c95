#pragma once
// The composer's model of one MMS message: forty pages whose items are files in the
// working folder ("MakeTemp"), saved and opened as one QXM resource file.
// Paths are file-system paths; texts are GBK bytes. Operations return 1 / 0.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "page_record.h"
#include "picture_fit.h"

namespace imaging {
class Picture;
}

// The program's current picture settings.
PictureRule PictureRuleFromSettings();

class CMmsDocument {
 public:
  CMmsDocument();
  virtual ~CMmsDocument();
  CMmsDocument(const CMmsDocument&) = delete;
  CMmsDocument& operator=(const CMmsDocument&) = delete;

  // Deletes page's NN.txt. 0 when the file exists but cannot be deleted (the name is
  // emptied, the modified flag is not set, OnFileError is called).
  virtual int DeleteText(int page);
  virtual void Clear();
  virtual void Reset();
  // Copies source to NN.<ext>; returns the copy's full path, or empty (page unchanged).
  // A page file over the QXM cap is refused here (OnFileTooLarge), as by SetPicture and SetText.
  virtual std::string SetSound(int page, const std::string& source);
  virtual void DeleteSound(int page);
  virtual void DeletePicture(int page);
  // The picture rule: GIF copied, a small JPEG kept, everything else fitted and saved as JPEG.
  virtual int SetPicture(int page, const std::string& source, int show);
  // Writes NN.txt (or removes it for an empty text). 0 when the file cannot be written or
  // removed; the page is then unchanged.
  virtual int SetText(int page, const std::string& text, int show);
  // 0 when nothing is to be saved, the target is empty or inside the working folder, or the
  // file cannot be written (the modified flag then stays). A page file or a message over
  // the QXM cap fails the save (OnFileTooLarge).
  virtual int SaveAs(const std::string& target, int message);
  // 0 for an empty path or one inside the working folder (nothing cleared); otherwise the
  // message is cleared and read, and 1 is returned even when the file could not be read.
  virtual int Open(const std::string& path);
  virtual int InitPages();

  void DeleteTempFiles();
  static std::string GetFileExt(const std::string& path);
  static int GetImageType(const std::string& ext);
  // Bytes read into *buffer; 0 when the file is missing or cannot be opened.
  static int64_t ReadWholeFile(const std::string& path, std::string* buffer);
  static int64_t GetFileSize(const std::string& path);

  // QXM resource file and page list.
  int WritePageList();
  int WriteResourceFile();
  int ReadResourceFile();

  // True when path names the working folder or something inside it.
  bool IsInsideWorkFolder(const std::string& path) const;
  // Full path of a page file in the working folder.
  std::string WorkFile(const std::string& name) const { return m_strWorkFolder + "/" + name; }

  PageRecord& Page(int page) { return m_pages[static_cast<size_t>(page)]; }
  const PageRecord& Page(int page) const { return m_pages[static_cast<size_t>(page)]; }

  imaging::Picture* m_pCurFrame = nullptr;  // not owned
  std::string m_strPath;
  int32_t m_bAutoTurn = 0;
  int32_t m_bModified = 0;
  std::array<PageRecord, kMaxPages> m_pages{};
  std::string m_strWorkFolder;
  // Source of the picture settings; the program's settings unless a caller sets another.
  std::function<PictureRule()> m_pictureRule = PictureRuleFromSettings;

 protected:
  // A page file that exists but could not be deleted.
  virtual void OnFileError(const std::string& path) { (void)path; }
  // A file (a source being set, or a page file or the message being saved) over capBytes:
  // the QXM cap, or for a picture to be fitted the picture reader's; the editor tells the user.
  virtual void OnFileTooLarge(const std::string& path, int64_t capBytes) {
    (void)path;
    (void)capBytes;
  }

 private:
  void EmptyPages();
  bool WriteWorkFile(const std::string& name, const std::string& data) const;
  bool CopyIntoWorkFolder(const std::string& source, const std::string& name);
  // Writes a page file that the QXM cap allows; otherwise tells OnFileTooLarge(what).
  bool WritePageFile(const std::string& name, const std::string& data, const std::string& what);
  // Gives every page's files its own page number, so no page names a file that another
  // page's number stands for. False when a file could not be written.
  bool AdoptOwnNumbers();
  bool NamedByOtherPage(int page, const std::string& name) const;
  void PrepareWrite(int page, const std::string& name);
};
