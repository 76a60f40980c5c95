/*
 * Drives the preview from timers. StartPreview sets the page to -1 and runs PageStep, which walks
 * forward to the next page with content, shows it through ShowPage and arms the page timer for its
 * play time. The frame timer armed by ShowPicture cycles the loaded frames into the document's
 * current frame. generation_ and the alive_ token let a step tell whether a stop, a restart or the
 * player's destruction happened while the host ran the editor's prompt. The state lives in the
 * document's fields, referenced through f_.
 */
#include "preview_player.h"

#include <climits>

#include "mms_document.h"
#include "preview_sound.h"

PreviewPlayer::PreviewPlayer(CMmsDocument& doc, PreviewFields fields, PreviewHost& host,
                             PreviewSound& sound)
    : doc_(doc), f_(fields), host_(host), sound_(sound) {}

PreviewPlayer::~PreviewPlayer() { FreeFrames(); }

int32_t PreviewPlayer::PageMilliseconds(int32_t playTime) {
  // Clamped before multiplying in 64 bits: 0 gives 1000, and 3000000 seconds would pass INT32_MAX,
  // so it gives INT32_MAX.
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
  f_.currentPage = -1;
  f_.running = 1;
  ++generation_;
  PageStep();
}

void PreviewPlayer::StopPreview() {
  sound_.StopWave();
  f_.running = 0;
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
  if (!f_.running) return;
  const std::weak_ptr<int> alive = alive_;
  const uint32_t generation = generation_;
  for (int tries = 0; tries < kPageStepTries; ++tries) {
    // The page index wraps to 0, so the walk is circular; it gives up after kPageStepTries pages
    // without content.
    if (++f_.currentPage >= kMaxPages) f_.currentPage = 0;
    if (!PageHasContent(doc_, f_.currentPage)) continue;
    const int page = f_.currentPage;
    ShowPage(page);
    // Expired means the player was destroyed; checking it first keeps generation_ from being read
    // then.
    if (alive.expired() || generation != generation_) return;  // ended or restarted meanwhile
    host_.PostToEditor(kPageShownMessage);
    host_.SetTimer(kPageTimer, PageMilliseconds(doc_.Page(page).playTime));
    return;
  }
  // Reached only when every page tried was empty.
  host_.ShowMessage("没有设置任何可预览内容！");
  if (alive.expired()) return;
  host_.PostToEditor(kPreviewEndedMessage);
  f_.currentPage = 0;
  f_.running = 0;
}

void PreviewPlayer::FrameStep() {
  if (f_.frames.empty()) return;
  // Wraps the counter, also after the list has shrunk.
  if (f_.frameCounter >= static_cast<int32_t>(f_.frames.size())) f_.frameCounter = 0;
  doc_.m_pCurFrame = f_.frames[static_cast<size_t>(f_.frameCounter)].get();
  host_.DrawFrame();
  ++f_.frameCounter;
}

void PreviewPlayer::ShowPage(int page) {
  ShowPicture(page);
  const std::weak_ptr<int> alive = alive_;
  const uint32_t generation = generation_;
  host_.ShowText(page);
  if (f_.running) {
    // A command run under the editor's prompt may have stopped or restarted the preview,
    // or closed the editor.
    if (alive.expired()) return;
    if (generation != generation_ || !f_.running) return;
    sound_.StopWave();
    const std::string name = doc_.Page(page).Name(PageRecord::kSound);
    if (!name.empty()) {
      CloseMidi();
      const SoundRoute route = RouteSound(name, doc_.m_strWorkFolder);
      if (route.kind == SoundKind::kWave) {
        sound_.PlayWave(route.file);
      } else if (route.kind == SoundKind::kMidi) {
        f_.midiDevice = sound_.OpenMidi(route.file);
        if (f_.midiDevice) sound_.PlayMidi(f_.midiDevice);
      }
    }
  }
  if (alive.expired()) return;
  f_.currentPage = page;
}

int PreviewPlayer::ShowPicture(int page) {
  if (!host_.Attached()) return 1;
  // Old frames go before loading, so a page without a picture shows none.
  FreeFrames();
  const std::string name = doc_.Page(page).Name(PageRecord::kPicture);
  if (!name.empty()) LoadPictureFrames(doc_.WorkFile(name));
  host_.RepaintPhone();
  f_.frameCounter = 0;
  if (!f_.frames.empty()) {
    doc_.m_pCurFrame = f_.frames.front().get();
    // Restarting the frame timer makes the first frame step come a full interval after the new
    // picture.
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
  // Freed only after a successful load, so a failed load keeps the old list.
  FreeFrames();
  f_.frames = std::move(loaded);
  return 1;
}

void PreviewPlayer::Clear() {
  sound_.StopWave();
  CloseMidi();
  f_.running = 0;
  ++generation_;
  host_.KillTimer(kPageTimer);
  f_.currentPage = 0;
  doc_.m_pCurFrame = nullptr;
  f_.frameCounter = 0;
  host_.KillTimer(kFrameTimer);
  FreeFrames();
}

void PreviewPlayer::CloseMidi() {
  if (!f_.midiDevice) return;
  sound_.CloseMidi(f_.midiDevice);
  f_.midiDevice = 0;
}

void PreviewPlayer::FreeFrames() {
  if (doc_.m_pCurFrame) {
    // Clears the document's pointer when it points into the list about to be freed, so it never
    // dangles.
    for (const auto& f : f_.frames)
      if (f.get() == doc_.m_pCurFrame) doc_.m_pCurFrame = nullptr;
  }
  f_.frames.clear();
}
