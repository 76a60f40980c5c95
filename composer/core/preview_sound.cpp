/*
 * Turns a page's sound name into a file and plays it. RouteSound sends AMR names to their WAV copy
 * and MIDI names to the file itself. DeviceSound plays waves through CWavePlayer and MIDI through
 * a MidiStream renderer whose output also goes to a CWavePlayer, warning once per refused file.
 * AsyncSound queues the same calls for a worker thread, prunes calls made pointless, and maps its
 * own device numbers to the inner ones.
 */
#include "preview_sound.h"

#include <sys/stat.h>

#include <algorithm>

#include "doc_files.h"
#include "midi_stream.h"
#include "recorder.h"
#include "sound_device.h"
#include "sound_warning.h"

// "song.amr" gives "song.wav"; a name under four characters just gets ".wav" appended.
std::string WavCopyName(const std::string& amrName) {
  if (amrName.size() < 4) return amrName + ".wav";
  return amrName.substr(0, amrName.size() - 4) + ".wav";
}

// Searching from index 1 ignores a name that starts with ".amr"; after that the text may stand
// anywhere, not only at the end.
bool NamesAmr(const std::string& name) { return name.find(".amr", 1) != std::string::npos; }

SoundRoute RouteSound(const std::string& soundName, const std::string& workFolder) {
  const std::string lower = docfiles::LowerAscii(soundName);
  // The lowered name chooses the route, but the file keeps the name's own case.
  if (NamesAmr(lower)) return {SoundKind::kWave, workFolder + "/" + WavCopyName(soundName)};
  if (lower.find(".mid", 1) != std::string::npos) return {SoundKind::kMidi, workFolder + "/" + soundName};
  return {};
}

DeviceSound::DeviceSound() = default;
// The outputs go first: a renderer's refusal may still reach the refused files.
DeviceSound::~DeviceSound() {
  midi_.reset();
  midiOut_.reset();
  wave_.reset();
}

void DeviceSound::PlayWave(const std::string& path) {
  // After one device error, waves stay silent for this object's life.
  if (waveFailed_) return;
  struct stat st;
  // A missing copy, or a path that is not a regular file, stays silent without an error.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // no copy: silence
  if (!wave_) wave_ = std::make_unique<CWavePlayer>();
  if (wave_->Play(path, nullptr) == CWavePlayer::kDeviceError) waveFailed_ = true;
}

void DeviceSound::StopWave() {
  if (wave_) wave_->Stop();
}

namespace {

// A file as it is now: another file, or the same one changed, is another key.
std::string FileKey(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::string();
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string MidiRefusalText(const std::string& file, midi::Refusal why) {
  // The name is cut to 100 bytes for the text.
  const std::string name = BaseName(file).substr(0, 100);
  // A page's sound is named by its page: "00.mid" is the first.
  const bool page = name.size() > 2 && name[0] >= '0' && name[0] <= '9' && name[1] >= '0' && name[1] <= '9';
  const std::string what = page ? "第" + std::to_string((name[0] - '0') * 10 + (name[1] - '0') + 1) + "帧的声音"
                                : "声音文件“" + name + "”";
  std::string reason;
  switch (why) {
    case midi::Refusal::kNoRenderer: reason = "无法启动MIDI播放程序midirender，请重新安装本程序"; break;
    case midi::Refusal::kStalled: reason = "MIDI播放程序在规定时间内没有送出声音，已被停止"; break;
    case midi::Refusal::kOverLimit: reason = "MIDI播放程序超出了内存或处理器时间的限制，已被停止"; break;
    default: reason = "MIDI播放程序异常终止"; break;
  }
  return what + "无法播放：" + reason + "。预览时不播放这个声音。";
}

void DeviceSound::Refuse(const std::string& file, const std::string& key, midi::Refusal why) {
  {
    std::lock_guard<std::mutex> l(refusedLock_);
    // A renderer that cannot be started is told once, whatever the file.
    if (!refused_.insert(why == midi::Refusal::kNoRenderer ? std::string("no renderer") : key).second) return;
  }
  // Shown after the lock is released.
  ShowWarning("%s", MidiRefusalText(file, why).c_str());
}

uint32_t DeviceSound::OpenMidi(const std::string& path) {
  if (device_) CloseMidi(device_);
  const std::string font = midirender::DefaultSoundFont();
  const std::string key = FileKey(path);
  // A file that cannot be stat'ed has an empty key and is not played.
  if (font.empty() || key.empty()) return 0;
  {
    std::lock_guard<std::mutex> l(refusedLock_);
    if (refused_.count(key)) return 0;  // told already: silence
  }
  auto stream = std::make_unique<midi::MidiStream>(
      midi::StreamLimits(), [this, path, key](midi::Refusal why, const std::string&) { Refuse(path, key, why); });
  if (!stream->Start(path, font)) return 0;
  midi_ = std::move(stream);
  // Numbers start at 1, leaving 0 for no device.
  device_ = ++lastDevice_;
  return device_;
}

void DeviceSound::PlayMidi(uint32_t device) {
  // Only the device last opened plays, and after one device error no MIDI plays again.
  if (device == 0 || device != device_ || !midi_ || midiFailed_) return;
  if (!midiOut_) midiOut_ = std::make_unique<CWavePlayer>();
  if (midiOut_->Play(std::move(midi_), midi::Format(), nullptr) == CWavePlayer::kDeviceError) midiFailed_ = true;
}

void DeviceSound::CloseMidi(uint32_t device) {
  if (device == 0 || device != device_) return;
  if (midiOut_) midiOut_->Stop();  // ends the renderer
  midi_.reset();
  device_ = 0;
}

AsyncSound::AsyncSound(std::unique_ptr<PreviewSound> inner)
    : inner_(std::move(inner)), thread_([this] { Run(); }) {}

AsyncSound::~AsyncSound() {
  {
    std::lock_guard<std::mutex> l(mu_);
    // Calls still queued are dropped, not carried out.
    queue_.clear();
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
  inner_.reset();  // its own destructor stops what plays
}

void AsyncSound::Post(Call call) {
  {
    std::lock_guard<std::mutex> l(mu_);
    auto drop = [this](const std::function<bool(const Call&)>& pointless) {
      queue_.erase(std::remove_if(queue_.begin(), queue_.end(), pointless), queue_.end());
    };
    if (call.kind == Kind::kStopWave) {
      // A stop makes every wave play and stop before it pointless.
      drop([](const Call& c) { return c.kind == Kind::kPlayWave || c.kind == Kind::kStopWave; });
    } else if (call.kind == Kind::kCloseMidi) {
      // Closing a device whose open is still queued removes every queued call for that device and
      // queues nothing.
      const uint32_t d = call.device;
      const bool opening = std::any_of(queue_.begin(), queue_.end(), [d](const Call& c) {
        return c.kind == Kind::kOpenMidi && c.device == d;
      });
      if (opening) {
        // Never opened: nothing to close either.
        drop([d](const Call& c) { return c.device == d; });
        return;
      }
    }
    queue_.push_back(std::move(call));
  }
  cv_.notify_all();
}

void AsyncSound::PlayWave(const std::string& path) { Post({Kind::kPlayWave, path}); }
void AsyncSound::StopWave() { Post({Kind::kStopWave, std::string()}); }

uint32_t AsyncSound::OpenMidi(const std::string& path) {
  uint32_t device;
  {
    std::lock_guard<std::mutex> l(mu_);
    device = ++lastDevice_;
    // Skips 0 when the counter wraps, since 0 means no device.
    if (device == 0) device = ++lastDevice_;
  }
  Post({Kind::kOpenMidi, path, device});
  // The number is returned before the open runs; Carry later maps it to the inner device.
  return device;
}

void AsyncSound::PlayMidi(uint32_t device) { Post({Kind::kPlayMidi, std::string(), device}); }
void AsyncSound::CloseMidi(uint32_t device) { Post({Kind::kCloseMidi, std::string(), device}); }

void AsyncSound::Drain() {
  std::unique_lock<std::mutex> l(mu_);
  // Returns once the queue is empty and the worker has finished its current call.
  cv_.wait(l, [this] { return queue_.empty() && !busy_; });
}

size_t AsyncSound::Waiting() {
  std::lock_guard<std::mutex> l(mu_);
  return queue_.size();
}

void AsyncSound::Run() {
  for (;;) {
    Call call;
    {
      std::unique_lock<std::mutex> l(mu_);
      busy_ = false;
      // Wakes Drain each time the worker goes idle.
      cv_.notify_all();
      cv_.wait(l, [this] { return quit_ || !queue_.empty(); });
      if (quit_) return;
      call = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    try {
      Carry(call);
    } catch (...) {  // a sound library that fails (one without a function it needs): no sound
    }
  }
}

void AsyncSound::Carry(const Call& call) {
  switch (call.kind) {
    case Kind::kPlayWave: inner_->PlayWave(call.path); break;
    case Kind::kStopWave: inner_->StopWave(); break;
    case Kind::kOpenMidi: {
      const uint32_t inner = inner_->OpenMidi(call.path);
      // A failed open leaves no mapping, so later play and close calls for that number do nothing.
      if (inner) devices_[call.device] = inner;
      break;
    }
    case Kind::kPlayMidi: {
      auto it = devices_.find(call.device);
      if (it != devices_.end()) inner_->PlayMidi(it->second);
      break;
    }
    case Kind::kCloseMidi: {
      auto it = devices_.find(call.device);
      if (it != devices_.end()) {
        inner_->CloseMidi(it->second);
        devices_.erase(it);
      }
      break;
    }
  }
}
