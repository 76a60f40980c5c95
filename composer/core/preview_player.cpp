#include "preview_player.h"

#include <climits>

#include "mms_document.h"
#include "preview_sound.h"

PreviewPlayer::PreviewPlayer(CMmsDocument& doc, PreviewHost& host, PreviewSound& sound)
    : doc_(doc), host_(host), sound_(sound) {}

PreviewPlayer::~PreviewPlayer() { FreeFrames(); }

int32_t PreviewPlayer::PageMilliseconds(int32_t playTime) {
  const int64_t ms = static_cast<int64_t>(playTime < 1 ? 1 : playTime) * 1000;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

bool PreviewPlayer::PageHasContent(const CMmsDocument& doc, int page) {
  const PageRecord& p = doc.Page(page);
  return p.text[0] != '\0' || p.picture[0] != '\0' || p.sound[0] != '\0';
}

int32_t PreviewPlayer::CurrentFrameHeight() const {
  return doc_.m_pCurFrame ? doc_.m_pCurFrame->Height() : 0;
}

void PreviewPlayer::StartPreview() {
  currentPage_ = -1;
  running_ = 1;
  ++generation_;
  PageStep();
}

void PreviewPlayer::StopPreview() {
  sound_.StopWave();
  running_ = 0;
  ++generation_;
  CloseMidi();
  host_.KillTimer(kPageTimer);
}

void PreviewPlayer::OnPreviewTimer(int id) {
  if (id == kPageTimer) PageStep();
  else if (id == kFrameTimer) FrameStep();
}

void PreviewPlayer::PageStep() {
  host_.KillTimer(kPageTimer);
  if (!running_) return;
  const std::weak_ptr<int> alive = alive_;
  const uint32_t generation = generation_;
  for (int tries = 0; tries < kPageStepTries; ++tries) {
    if (++currentPage_ >= kMaxPages) currentPage_ = 0;
    if (!PageHasContent(doc_, currentPage_)) continue;
    const int page = currentPage_;
    ShowPage(page);
    if (alive.expired() || generation != generation_) return;  // ended or restarted meanwhile
    host_.PostToEditor(kPageShownMessage);
    host_.SetTimer(kPageTimer, PageMilliseconds(doc_.Page(page).playTime));
    return;
  }
  host_.ShowMessage("没有设置任何可预览内容！");
  if (alive.expired()) return;
  host_.PostToEditor(kPreviewEndedMessage);
  currentPage_ = 0;
  running_ = 0;
}

void PreviewPlayer::FrameStep() {
  if (frames_.empty()) return;
  if (frameCounter_ >= static_cast<int32_t>(frames_.size())) frameCounter_ = 0;
  doc_.m_pCurFrame = frames_[static_cast<size_t>(frameCounter_)].get();
  host_.DrawFrame();
  ++frameCounter_;
}

void PreviewPlayer::ShowPage(int page) {
  ShowPicture(page);
  host_.ShowText(page);
  if (running_) {
    const std::weak_ptr<int> alive = alive_;
    const uint32_t generation = generation_;
    host_.PumpMessages();
    // A command run inside may have stopped or restarted the preview, or closed the editor.
    if (alive.expired()) return;
    if (generation != generation_ || !running_) return;
    host_.SetWaitCursor(true);
    sound_.StopWave();
    const std::string name = doc_.Page(page).Name(PageRecord::kSound);
    if (!name.empty()) {
      CloseMidi();
      const SoundRoute route = RouteSound(name, doc_.m_strWorkFolder);
      if (route.kind == SoundKind::kWave) {
        sound_.PlayWave(route.file);
      } else if (route.kind == SoundKind::kMidi) {
        midiDevice_ = sound_.OpenMidi(route.file);
        if (midiDevice_) sound_.PlayMidi(midiDevice_);
      }
    }
  }
  currentPage_ = page;
  host_.SetWaitCursor(false);
}

int PreviewPlayer::ShowPicture(int page) {
  FreeFrames();
  const std::string name = doc_.Page(page).Name(PageRecord::kPicture);
  if (!name.empty()) LoadPictureFrames(doc_.WorkFile(name));
  host_.RepaintPhone();
  frameCounter_ = 0;
  if (!frames_.empty()) {
    doc_.m_pCurFrame = frames_.front().get();
    host_.KillTimer(kFrameTimer);
    host_.SetTimer(kFrameTimer, kFrameIntervalMs);
  }
  return 1;
}

int PreviewPlayer::LoadPictureFrames(const std::string& path) {
  const std::string ext = CMmsDocument::GetFileExt(path);
  if (ext.empty()) return 0;
  FrameList loaded;
  if (!LoadFrames(path, CMmsDocument::GetImageType(ext), framePixelCap, &loaded)) return 0;
  FreeFrames();
  frames_ = std::move(loaded);
  return 1;
}

void PreviewPlayer::Clear() {
  sound_.StopWave();
  CloseMidi();
  running_ = 0;
  ++generation_;
  host_.KillTimer(kPageTimer);
  currentPage_ = 0;
  doc_.m_pCurFrame = nullptr;
  frameCounter_ = 0;
  host_.KillTimer(kFrameTimer);
  FreeFrames();
}

void PreviewPlayer::CloseMidi() {
  if (!midiDevice_) return;
  sound_.CloseMidi(midiDevice_);
  midiDevice_ = 0;
}

void PreviewPlayer::FreeFrames() {
  if (doc_.m_pCurFrame) {
    for (const auto& f : frames_)
      if (f.get() == doc_.m_pCurFrame) doc_.m_pCurFrame = nullptr;
  }
  frames_.clear();
}
