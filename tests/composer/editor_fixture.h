/*
 * Builds the editor over a scratch app folder: SetUp copies the art files in, makes MakeTemp,
 * points g_strAppFolder at the folder, installs a file-dialog handler, then creates and shows the
 * editor. The handler records each spec in dialogs and answers from the front of answers,
 * returning an empty string once the queue is empty. TearDown destroys the editor before restoring
 * the previous handler, so the editor never outlives the handler that captures this fixture.
 */
#pragma once
// The editor made in a scratch composer folder with its art, the file dialogs answered
// from a queue and the message boxes recorded; shared by the editor's and the preview's tests.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QStringList>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app_paths.h"
#include "composer_dlg.h"
#include "document_test_util.h"
#include "msgbox.h"
#include "msgbox_dlg.h"
#include "skin_test_app.h"

namespace {

using composer_test::WhenModal;
using namespace doctest_util;

class EditorTest : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* art : {"FilmBK.bmp", "phone.bmp", "time_up.bmp", "time_down.bmp", "sound_amr.bmp",
                            "sound_music.bmp", "strip_left.bmp", "strip_right.bmp", "sound_menu.bmp", "hand.png",
                            "skin_title.bmp"})
      WriteAll(app / art, ReadAll(std::string(SUITE_SOURCE_DIR "/composer/data/") + art));
    ::mkdir((app / "MakeTemp").c_str(), 0755);
    g_strAppFolder = app.path();
    previous_ = SetFileDialogHandler([this](const FileDialogSpec& s) {
      dialogs.push_back(s);
      if (answers.empty()) return std::string();
      std::string a = answers.front();
      answers.pop_front();
      return a;
    });
    // The editor is made only after the app folder and the dialog handler are in place.
    dlg = std::make_unique<CComposerDlg>();
    dlg->show();
    // Clears whatever was recorded while the editor was made and shown, so each test starts with
    // no boxes.
    boxes.Clear();
  }
  void TearDown() override {
    dlg.reset();
    SetFileDialogHandler(previous_);
    CComposerDlg::RunRecordDialog = nullptr;
  }

  CMmsPreviewDoc& Doc() { return dlg->m_doc; }
  // Puts a page file of bytes straight into the message, as an opened file would.
  void Content(int page, PageRecord::Slot slot, const std::string& name, size_t bytes) {
    Doc().Page(page).SetName(slot, name);
    // The bytes are only 'x' repeated, so the file has the given size but no real media content.
    WriteAll(Doc().WorkFile(name), std::string(bytes, 'x'));
    Doc().m_bModified = 1;
    dlg->ShowPageDetails();
  }
  std::string Picture(const std::string& name, int w, int h, const char* writer, unsigned seed = 1) {
    WriteAll(files / name, Encoded(Drawn(w, h, seed), writer));
    return files / name;
  }
  std::string SetTextThroughTheDialog(const QString& text) {
    WhenModal<CTextDlg>([text](CTextDlg* d) {
      d->m_edtText.SetText(text);
      d->OnOK();
    });
    dlg->OnSetText();
    // Returns the file name the document gave to the current page's text slot.
    return Doc().Page(dlg->m_nCurPage).Name(PageRecord::kText);
  }
  bool Open() const { return dlg->isVisible(); }
  QStringList Texts() const {
    QStringList t;
    for (const MsgBoxRecord& r : boxes.Shown()) t << r.text;
    return t;
  }
  // Returns the last of the ten page buttons whose outer background is 0xBAE6FC, or -1 when none
  // is.
  int HighlightedSlot() const {
    int found = -1;
    for (int s = 0; s < 10; ++s)
      if (dlg->m_btnPage[static_cast<size_t>(s)]->ButtonColor(CIconButton::kBkOut) == 0xBAE6FC) found = s;
    return found;
  }

  ScratchDir app, files;
  ScriptedMsgBoxes boxes;
  ui::ScriptedMessages prompts;
  std::vector<FileDialogSpec> dialogs;
  std::deque<std::string> answers;
  std::unique_ptr<CComposerDlg> dlg;

 private:
  FileDialogHandler previous_;
};

}  // namespace
