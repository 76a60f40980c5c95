#pragma once
// The editor dialog, the composer's main window: the phone screen with the current page,
// the page strip, the page details and every command on the message.
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "dib_image.h"
#include "file_dlg.h"
#include "icon_button.h"
#include "imaging.h"
#include "preview_doc.h"
#include "skin_controls.h"
#include "skin_dialog.h"
#include "strip_thumbnails.h"

class QTimer;

class CComposerDlg : public CSkinDialog {
  Q_OBJECT
 public:
  explicit CComposerDlg(QWidget* parent = nullptr);
  ~CComposerDlg() override;

  // Runs the voice recording dialog modally; 1 for OK. Empty: the command does nothing.
  static std::function<int()> RunRecordDialog;

  // Editor fields.
  std::string m_strEditorPath;  // chosen in the editor's own open and save dialogs
  int32_t m_nFirstPage = 0;
  std::array<std::shared_ptr<const imaging::Picture>, kMaxPages> m_thumbs;
  ThumbnailMaker m_thumbMaker;  // decodes them, one decode a file, within the message's budget
  CDibImage m_filmBk;
  int32_t m_nCurPage = 1;
  QMenu m_menuSound;
  int32_t m_nTotalSize = 0;  // K, from the last page-details refresh
  CMmsPreviewDoc m_doc;
  int32_t m_nPlayTime = 0;
  int32_t m_bAutoTurn = 1;

  // Controls.
  CSkinButton m_btnNew;       // 1014
  CSkinButton m_btnOpen;      // 1011
  CSkinButton m_btnSave;      // 1010
  CSkinButton m_btnSaveAs;    // 1002
  CSkinButton m_btnSettings;  // 1013
  CSkinButton m_btnPreview;   // 1005
  QLabel m_lblName;           // 1283
  CSkinCheckBox m_chkAutoTurn;  // 1020
  CBorderEdit m_edtPlayTime;  // 1043
  CIconButton m_btnTimeUp;    // 1003
  CIconButton m_btnTimeDown;  // 1051
  QLabel m_lblTotal;          // 1284
  QLabel m_lblPictureSize;    // 1285
  QLabel m_lblSoundSize;      // 1286
  QLabel m_lblSoundLength;    // 1297
  QLabel m_lblPage;           // 1288
  CSkinButton m_btnSetText;   // 1009
  CSkinButton m_btnDelText;   // 1004
  CSkinButton m_btnSetPicture;  // 1007
  CSkinButton m_btnDelPicture;  // 1016
  CSkinButton m_btnSound;     // 1008
  CSkinButton m_btnDelSound;  // 1012
  QPlainTextEdit m_edtText;   // 1044, the phone screen's text pane
  CIconButton m_btnSoundType;  // 1052
  CSkinGroupBox m_grpPages;   // 1245
  std::array<CIconButton*, 10> m_btnPage{};  // 1317..1326
  CIconButton m_btnLeft;      // 1423
  CIconButton m_btnRight;     // 1424
  CSkinButton m_btnOK;        // 1 "保存退出"
  CSkinButton m_btnExit;      // 2 "退出"
  QAction* m_actRingTone = nullptr;   // 32860
  QAction* m_actVoiceFile = nullptr;  // 32861
  QAction* m_actRecord = nullptr;     // 32862

  // Commands.
  void OnFileNew();
  void OnFileOpen();
  // True when the message was written.
  bool OnFileSave();
  void OnFileSaveAs();
  void OnOK() override;
  void OnCancel() override;
  void OnSetText();
  void OnDeleteText();
  void OnSetPicture();
  void OnDeletePicture();
  void OnSoundMenu();
  void OnDeleteSound();
  void OnChooseRingTone();
  void OnChooseVoiceFile();
  void OnRecordVoice();
  void OnPreview();
  void OnPlayTimeUp();
  void OnPlayTimeDown();
  void OnPlayTimeChange();
  void OnAutoTurn();
  void OnSettings();
  void OnTimer(int id);
  int RefreshPage();
  int OnPreviewEnded();
  // The text pane's scroll-bar drawing; 0 leaves the part to the default drawing.
  int OnScrollBarDraw(int controlId, int code, const skin::ScrollBarDraw& d);
  void OnDestroy();

  // Page strip and page details.
  void OnPageButton(int slot);
  void OnScrollPagesLeft();
  void OnScrollPagesRight();
  void RelabelPageButtons();
  void HighlightPageButton(CIconButton* button);
  void SetNormalButtonColors(CIconButton* button);
  void OnLButtonDown(const QPoint& pt);
  void OnMouseMove(const QPoint& pt);
  // True when the picture got no thumbnail for the message's budget of thumbnail pixels.
  bool MakeThumbnail(int page);
  // Tells once, for all pages, which pictures the budget left without a thumbnail.
  void MakeAllThumbnails();
  void TellThumbnailsOverBudget(const QStringList& pages);
  void ShowPageDetails();
  void CheckSingleSoundPage();
  bool StripCursorShown() const { return m_bStripCursor; }

  // Window timers by the document's numbers, and messages posted to the window.
  void SetTimer(int id, int ms);
  void KillTimer(int id);
  bool TimerActive(int id) const;
  void PostMessage(int msg);

  // Held while the document waits for the converter: the commands are disabled.
  void SetConverterBusy(bool busy);
  bool ConverterBusy() const { return m_nBusy > 0; }
  // A close of the editor asked for during a wait: the wait ends (its converter is ended),
  // no further wait starts, and once none is left the editor closes as "退出" closes it.
  void AskClose();
  bool CloseAsked() const { return m_bCloseAsked; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;
  void PaintClient(QPainter& dc) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void RefreshAfterPageChange();
  void StepPlayTime(int32_t (*rule)(int32_t));
  void ScrollPages(int (*rule)(int, bool*));
  void SizeMessage();
  void CloseAfterWait();
  void PaintStrip(QPainter& dc);
  QList<QWidget*> CommandControls();

  QImage m_phone;
  bool m_bPhoneLoaded = false;
  bool m_bStripCursor = false;
  bool m_bDestroyed = false;
  int m_nBusy = 0;
  bool m_bCloseAsked = false;
  std::map<int, QTimer*> m_timers;
  std::vector<std::unique_ptr<QLabel>> m_statics;
};
