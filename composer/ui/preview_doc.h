#pragma once
// The editor's document: the message model with the editor's file dialogs, prompts and WAV
// copies of AMR sounds, and the phone-screen preview that plays the message page by page.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging.h"
#include "mms_document.h"
#include "preview_player.h"
#include "preview_sound.h"
#include "wav_copy.h"

class CComposerDlg;
class QPainter;
class QPlainTextEdit;

// A page as the editor's messages name it ("第3帧" for page 2).
QString PageLabel(int page);
// Pages listed in a message: the first ten joined with "、", then "等N" and unit for all.
QString PageListText(const QStringList& pages, const QString& unit);

class CMmsPreviewDoc : public CMmsDocument {
 public:
  // Timers on the editor window and messages posted to it.
  static constexpr int kPageTimer = ::kPageTimer, kFrameTimer = ::kFrameTimer;
  static constexpr int kMsgPageShown = kPageShownMessage, kMsgPreviewEnded = kPreviewEndedMessage;

  CMmsPreviewDoc();
  ~CMmsPreviewDoc() override;

  int DeleteText(int page) override;
  // Stops the preview and its sounds and empties the phone screen, then the base's clear.
  void Clear() override;
  // Asks to save a modified message, clears, shows page 0.
  void Reset() override;
  // With no source the sound dialog; an AMR sound gets its WAV copy.
  std::string SetSound(int page, const std::string& source) override;
  void DeleteSound(int page) override;
  void DeletePicture(int page) override;
  // With no source the picture dialog. 0, with the message, when the file is missing or
  // no picture.
  int SetPicture(int page, const std::string& source, int show) override;
  // With no text the text dialog, filled from the page's text file.
  int SetText(int page, const std::string& text, int show) override;
  // With no target the save dialog. The base's result: 0 when nothing was written.
  int SaveAs(const std::string& target, int message) override;
  // Asks to save a modified message; with no path the open dialog. 0 when the file was
  // refused (the message is then a new one without a path), or when the open message could
  // not be saved (it stays as it was; see m_bOpenStoppedBySave).
  int Open(const std::string& path) override;
  int InitPages() override;

  void StartPreview();
  void StopPreview();
  void OnPreviewTimer(int id);
  // Shows the page's picture and text on the phone screen, and plays its sound while the
  // preview runs.
  void ShowPage(int page);
  int ShowPicture(int page);
  void ShowText(int page);
  int LoadPictureFrames(const std::string& path);
  // Draws the current frame on the phone screen.
  void DrawPicture(QPainter& dc);

  // Makes the WAV copy of a page's AMR sound with the outside converter and waits for it,
  // the user's input dropped meanwhile; true when a non-empty copy stands. A failure is
  // kept for TellUnplayable; a close of the editor during the wait ends the converter,
  // and no copy starts while that close is pending.
  bool MakeWavCopy(const std::string& amrPath);
  // Tells, in one message, which pages' sounds the preview cannot play since their copies
  // failed, were left out for the message's budget or stopped by a close, and forgets them.
  // While a close is pending nothing is told: the editor tells them if it stays open.
  void TellUnplayable();
  void ForgetUnplayable();

  CComposerDlg* m_pEditor = nullptr;      // not owned
  QPlainTextEdit* m_pTextPane = nullptr;  // not owned
  uint32_t m_nMidiDevice = 0;
  int m_x0 = 0, m_y0 = 0;
  FrameList m_frames;
  int32_t m_bRunning = 0;
  int32_t m_nFrameCounter = 0;
  int32_t m_nCurPage = 0;

  // How long the converter is waited for (0: by the sound it converts) and how often the
  // copy is looked at.
  int64_t m_nWavLimitMs = 0;
  int m_nWavPollMs = kWavCopyPollMs;
  // The last Open or Reset stopped because the open message could not be saved first.
  bool m_bOpenStoppedBySave = false;

  // The sound outputs and the converter; tests put their own in.
  std::unique_ptr<PreviewSound> m_sound;
  std::unique_ptr<Converter> m_converter;
  std::unique_ptr<PollClock> m_clock;

 protected:
  void OnFileError(const std::string& path) override;
  void OnFileTooLarge(const std::string& path, int64_t capBytes) override;

 private:
  class Host;
  void RepaintPhone();
  // Asks to save a modified message first; false when that save failed (the message stays).
  bool SaveBeforeLeaving();

  bool m_bSaveFailed = false;    // the last SaveAs chose a file and could not write it
  std::vector<std::pair<std::string, std::string>> m_unplayable;  // page file, why
  bool m_bToldTooLarge = false;  // a save refused for its size has said why
  std::unique_ptr<Host> m_host;
  std::unique_ptr<PreviewPlayer> m_player;
};
