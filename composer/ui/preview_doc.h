#pragma once
// The editor's document: the message model with the editor's file dialogs, prompts and WAV
// copies of AMR sounds, and the phone screen that shows the current page.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging.h"
#include "mms_document.h"

class CComposerDlg;
class QPainter;
class QPlainTextEdit;

// Hands every waiting event of the calling thread to its receiver, then returns 1.
int PumpMessages();

class CMmsPreviewDoc : public CMmsDocument {
 public:
  // Timers on the editor window and messages posted to it.
  static constexpr int kPageTimer = 100, kFrameTimer = 200;
  static constexpr int kMsgPageShown = 101, kMsgPreviewEnded = 102;

  CMmsPreviewDoc();
  ~CMmsPreviewDoc() override;

  int DeleteText(int page) override;
  // Stops the preview and empties the phone screen, then the base's clear.
  void Clear() override;
  // Asks to save a modified message, clears, shows page 0.
  void Reset() override;
  // With no source the sound dialog; an AMR sound gets its WAV copy.
  std::string SetSound(int page, const std::string& source) override;
  void DeleteSound(int page) override;
  void DeletePicture(int page) override;
  int SetPicture(int page, const std::string& source, int show) override;
  // With no text the text dialog, filled from the page's text file.
  int SetText(int page, const std::string& text, int show) override;
  // With no target the save dialog. The base's result: 0 when nothing was written.
  int SaveAs(const std::string& target, int message) override;
  // Asks to save a modified message; with no path the open dialog. 0 when the file was
  // refused: the message is then a new one without a path.
  int Open(const std::string& path) override;
  int InitPages() override;

  void StartPreview();
  void StopPreview();
  void OnPreviewTimer(int id);
  // Shows the page's picture and text on the phone screen.
  void ShowPage(int page);
  int ShowPicture(int page);
  void ShowText(int page);
  int LoadPictureFrames(const std::string& path);
  // Draws the current frame on the phone screen.
  void DrawPicture(QPainter& dc);

  // Makes the WAV copy of a page's AMR sound with the outside converter and waits for it.
  void MakeWavCopy(const std::string& amrPath);

  CComposerDlg* m_pEditor = nullptr;      // not owned
  QPlainTextEdit* m_pTextPane = nullptr;  // not owned
  uint32_t m_nMidiDevice = 0;
  int m_x0 = 0, m_y0 = 0;
  std::vector<std::unique_ptr<imaging::Picture>> m_frames;
  int32_t m_bRunning = 0;
  int32_t m_nFrameCounter = 0;
  int32_t m_nCurPage = 0;

  // How long the converter is waited for: polls and milliseconds per poll.
  int m_nWavPolls = 20000;
  int m_nWavPollMs = 100;

 protected:
  void OnFileError(const std::string& path) override;

 private:
  void RepaintPhone();
  void FreeFrames();
};
