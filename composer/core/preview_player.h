#pragma once
// The phone-screen preview: plays a message page after page, each for its play time, with
// its sound, and cycles the frames of the shown picture. The editor's timers, messages and
// widgets are reached through PreviewHost; the sounds through PreviewSound. A page step
// dispatches no events and never waits for a sound: it hands the sound to its output and
// arms the next step (the editor's output plays on a thread of its own, AsyncSound).
#include <cstdint>
#include <memory>
#include <string>

#include "picture_frames.h"

class CMmsDocument;
class PreviewSound;

constexpr int kPageTimer = 100;
constexpr int kFrameTimer = 200;
constexpr int kFrameIntervalMs = 400;
constexpr int kPageShownMessage = 101;
constexpr int kPreviewEndedMessage = 102;
constexpr int kPageStepTries = 50;

class PreviewHost {
 public:
  virtual ~PreviewHost() = default;
  // False while no editor is wired: pictures are then neither loaded nor shown.
  virtual bool Attached() const { return true; }
  virtual void SetTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;
  // Posts message 101 or 102 to the editor.
  virtual void PostToEditor(int message) = 0;
  // "没有设置任何可预览内容！" and the like, in the composer's message box (UTF-8).
  virtual void ShowMessage(const std::string& text) = 0;
  // Erases the phone area; the picture appears at the next frame step.
  virtual void RepaintPhone() = 0;
  // Draws the document's current frame on the phone screen.
  virtual void DrawFrame() = 0;
  // Places and fills the text pane for page. May show the editor's prompt for a field it
  // cannot read, and commands may run while that is open.
  virtual void ShowText(int page) = 0;
};

// The preview's state, kept in the document's own fields.
struct PreviewFields {
  uint32_t& midiDevice;  // the open sequencer device, 0 when none
  FrameList& frames;     // frames of the shown picture
  int32_t& running;      // 1 while the preview plays
  int32_t& frameCounter;  // index of the next frame to draw
  int32_t& currentPage;  // page last shown; -1 before the preview's first step
};

class PreviewPlayer {
 public:
  PreviewPlayer(CMmsDocument& doc, PreviewFields fields, PreviewHost& host, PreviewSound& sound);
  ~PreviewPlayer();
  PreviewPlayer(const PreviewPlayer&) = delete;
  PreviewPlayer& operator=(const PreviewPlayer&) = delete;

  void StartPreview();
  void StopPreview();
  // Timers 100 (page step) and 200 (frame step); other ids do nothing.
  void OnPreviewTimer(int id);
  // Shows a page; while the preview runs, also plays its sound.
  void ShowPage(int page);
  int ShowPicture(int page);
  // Replaces the frame list with the file's frames: 1, or 0 (list unchanged) when the file
  // has no extension or does not decode.
  int LoadPictureFrames(const std::string& path);
  // Stops sounds and timers, forgets the frames and the page (the document's clear).
  void Clear();

  // Milliseconds a page stays: play times below 1 count as 1 second.
  static int32_t PageMilliseconds(int32_t playTime);
  static bool PageHasContent(const CMmsDocument& doc, int page);

  // Height of the current frame, 0 when none.
  int32_t CurrentFrameHeight() const;

  int64_t framePixelCap = DefaultFramePixelCap();

 private:
  void PageStep();
  void FrameStep();
  void CloseMidi();
  void FreeFrames();

  CMmsDocument& doc_;
  PreviewFields f_;
  PreviewHost& host_;
  PreviewSound& sound_;
  // Changes with every start and stop: a step in which the editor's prompt ran finds out
  // whether it was overtaken meanwhile.
  uint32_t generation_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
