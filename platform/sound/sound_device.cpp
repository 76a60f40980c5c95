/*
 * Sound devices as queues of caller-owned blocks. QueuedDevice keeps the queue, the started, reset
 * and closed flags and the position in the front block under one mutex. Subclasses move the bytes
 * through Move and react to reset and close. The ALSA device runs one thread per device that waits
 * for a queued block, moves whole frames with the card in non-blocking mode, and paces capture to
 * the clock. Done blocks go to the device's notice outside the lock. Open uses the backend set by
 * SetBackend, or else ALSA.
 */
#include "sound_device.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace sound {

std::string ErrorText(int code) {
  switch (code) {
    case kOk: return "The operation completed successfully.";
    case kErrNotOpen: return "The device is not open.";
    case kErrStillQueued: return "Blocks are still queued at the device.";
    case kErrUnprepared: return "The block is not prepared.";
    case kErrFormat: return "The device does not take this format.";
    case kErrBadBlock: return "The block has no data.";
    // Other codes are ALSA error numbers made positive by the functions below, so they are negated
    // back for snd_strerror.
    default: return snd_strerror(-code);
  }
}

int PrepareBlock(Block* b) {
  if (!b || !b->data || b->bufferLength == 0) return kErrBadBlock;
  // Clears any done mark left from an earlier round and keeps the other flags.
  b->flags = (b->flags & ~kDone) | kPrepared;
  return kOk;
}

int UnprepareBlock(Block* b) {
  if (!b) return kErrBadBlock;
  // A block still queued cannot be unprepared.
  if (b->flags & kQueued) return kErrStillQueued;
  b->flags &= ~kPrepared;
  return kOk;
}

QueuedDevice::QueuedDevice(Direction dir, const riff::WaveFormat& f, DoneNotice notice)
    : dir_(dir), format_(f), notice_(std::move(notice)) {}

int QueuedDevice::Queue(Block* b) {
  if (!b || !b->data || b->bufferLength == 0) return kErrBadBlock;
  if (!(b->flags & kPrepared)) return kErrUnprepared;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (closed_) return kErrNotOpen;
    b->flags = (b->flags & ~kDone) | kQueued;
    // A capture block is filled from its start each time it is queued.
    if (dir_ == Direction::kCapture) b->bytesRecorded = 0;
    queue_.push_back(b);
    // Queuing after a Reset clears the reset mark, so a later Close counts as a normal end again;
    // for ALSA playback, that means a drain.
    reset_ = false;
  }
  cv_.notify_all();
  return kOk;
}

int QueuedDevice::Start() {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (closed_) return kErrNotOpen;
    started_ = true;
  }
  cv_.notify_all();
  return kOk;
}

int QueuedDevice::Reset() {
  std::deque<Block*> back;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (closed_) return kErrNotOpen;
    // OnReset runs under the queue lock, so it never overlaps a device thread inside Move on the
    // card.
    OnReset();
    back.swap(queue_);
    offset_ = 0;
    reset_ = true;
    // Capture waits for the next Start, while playback resumes as soon as a block is queued.
    if (dir_ == Direction::kCapture) started_ = false;
  }
  // The notices run after unlocking, so a notice can call back into the device.
  for (Block* b : back) Notify(b);
  return kOk;
}

int QueuedDevice::Close() {
  bool wasReset;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (closed_) return kErrNotOpen;
    // Blocks must be reset or finished first, since the caller owns them and must get each one
    // back.
    if (!queue_.empty()) return kErrStillQueued;
    closed_ = true;
    wasReset = reset_;
  }
  cv_.notify_all();
  // Called outside the lock: AlsaDevice's OnClose takes the lock in Stop and joins a thread that
  // needs it.
  OnClose(wasReset);
  return kOk;
}

int QueuedDevice::QueuedCount() {
  std::lock_guard<std::mutex> l(mu_);
  return static_cast<int>(queue_.size());
}

Block* QueuedDevice::Front() {
  std::unique_lock<std::mutex> l(mu_);
  // The pointer is returned without the lock held; Move checks that it is still the front before
  // using it.
  if (closed_ || queue_.empty() || (dir_ == Direction::kCapture && !started_)) return nullptr;
  return queue_.front();
}

Block* QueuedDevice::Move(Block* expected, const std::function<uint32_t(Block*, uint32_t)>& io) {
  Block* done = nullptr;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (closed_ || queue_.empty() || queue_.front() != expected) return nullptr;
    if (dir_ == Direction::kCapture && !started_) return nullptr;
    // Capture keeps its position in the block, playback in offset_.
    const uint32_t at = dir_ == Direction::kCapture ? expected->bytesRecorded : offset_;
    const uint32_t moved = io(expected, at);
    if (dir_ == Direction::kCapture)
      expected->bytesRecorded += moved;
    else
      offset_ += moved;
    // Example: for a 3200-byte block at 3000, moving 200 bytes completes it; moving 150 leaves it
    // at the front at 3150.
    if (at + moved >= expected->bufferLength) {
      queue_.pop_front();
      offset_ = 0;
      done = expected;
    }
  }
  if (done) Notify(done);
  return done;
}

void QueuedDevice::Notify(Block* b) {
  // The flags are set before the notice, so the notice sees the block as done.
  b->flags = (b->flags & ~kQueued) | kDone;
  if (notice_) notice_(this, b);
}

namespace {

// ALSA: a thread of the device moves sound between the card and the queued blocks.
class AlsaDevice : public QueuedDevice {
 public:
  AlsaDevice(Direction dir, const riff::WaveFormat& f, DoneNotice notice, snd_pcm_t* pcm)
      : QueuedDevice(dir, f, std::move(notice)), pcm_(pcm) {
    thread_ = std::thread([this] { Run(); });
  }
  ~AlsaDevice() override {
    Stop();
    if (pcm_) snd_pcm_close(pcm_);
  }

 protected:
  void OnReset() override {
    // Drop discards what the card holds and prepare readies it for a new stream. Pacing restarts
    // from the next read.
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    paced_ = false;
  }
  void OnClose(bool wasReset) override {
    Stop();
    if (dir_ == Direction::kPlayback && !wasReset) {
      // Play out what the card still holds.
      snd_pcm_nonblock(pcm_, 0);
      snd_pcm_drain(pcm_);
    }
    snd_pcm_close(pcm_);
    // Cleared so the destructor does not close the handle again.
    pcm_ = nullptr;
  }

 private:
  void Stop() {
    {
      std::lock_guard<std::mutex> l(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Run() {
    const uint32_t frameBytes = format_.blockAlign ? format_.blockAlign : 2;
    for (;;) {
      Block* b;
      {
        std::unique_lock<std::mutex> l(mu_);
        // Playback runs as soon as a block is queued; capture also waits for Start.
        cv_.wait(l, [&] { return quit_ || (!queue_.empty() && (started_ || dir_ == Direction::kPlayback)); });
        if (quit_) return;
        b = queue_.front();
      }
      // Waits up to 50 ms for the card; on an error it sleeps 5 ms so the loop does not spin.
      if (snd_pcm_wait(pcm_, 50) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      bool failed = false;
      std::chrono::microseconds ahead{0};
      Move(b, [&](Block* blk, uint32_t at) -> uint32_t {
        const snd_pcm_uframes_t frames = (blk->bufferLength - at) / frameBytes;
        // A tail shorter than a frame counts as moved so the block completes. A 3201-byte block of
        // 16-bit mono leaves 1 byte after 1600 frames.
        if (frames == 0) return blk->bufferLength - at;
        snd_pcm_sframes_t n = dir_ == Direction::kCapture ? snd_pcm_readi(pcm_, blk->data + at, frames)
                                                         : snd_pcm_writei(pcm_, blk->data + at, frames);
        // The card is not ready and nothing moved; the next round tries again.
        if (n == -EAGAIN) return 0;
        if (n < 0) {
          // Recovers from an xrun or suspend. If recovery fails, the thread sleeps 20 ms after the
          // step.
          if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) failed = true;
          return 0;
        }
        if (dir_ == Direction::kCapture) ahead = Pace(static_cast<uint64_t>(n));
        // Example: 160 frames of 16-bit mono are 320 bytes.
        return static_cast<uint32_t>(n) * frameBytes;
      });
      if (failed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Sleeps outside the lock, so Queue and Reset are not held up.
      if (ahead.count() > 0) std::this_thread::sleep_for(ahead);
    }
  }

  // A capture device never delivers faster than its rate (ALSA's "null" device would):
  // how far the frames taken so far run ahead of the clock.
  std::chrono::microseconds Pace(uint64_t frames) {
    const auto now = std::chrono::steady_clock::now();
    if (!paced_) {
      paced_ = true;
      paceStart_ = now;
      paceFrames_ = 0;
    }
    paceFrames_ += frames;
    // Example: at 8000 Hz, 16000 frames since the first read are due 2 s after it. If 1.5 s have
    // passed, the result is 500000 us.
    const auto due = paceStart_ + std::chrono::microseconds(paceFrames_ * 1000000 / format_.samplesPerSec);
    return due > now ? std::chrono::duration_cast<std::chrono::microseconds>(due - now)
                     : std::chrono::microseconds(0);
  }

  snd_pcm_t* pcm_;
  // Cleared by OnReset under the queue lock and otherwise used only inside Move, also under it.
  bool paced_ = false;  // with the queue lock
  std::chrono::steady_clock::time_point paceStart_;
  uint64_t paceFrames_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

snd_pcm_format_t PcmFormat(const riff::WaveFormat& f) {
  if (f.formatTag != 1) return SND_PCM_FORMAT_UNKNOWN;
  switch (f.bitsPerSample) {
    // 8-bit WAV samples are unsigned, and 24-bit ones are packed in 3 bytes.
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

int Configure(snd_pcm_t* pcm, const riff::WaveFormat& f) {
  const snd_pcm_format_t fmt = PcmFormat(f);
  // blockAlign must be one frame: 2 channels of 16 bits need 4, of 24 bits 6.
  if (fmt == SND_PCM_FORMAT_UNKNOWN || f.channels == 0 || f.samplesPerSec == 0 ||
      f.blockAlign != f.channels * ((f.bitsPerSample + 7) / 8))
    return kErrFormat;
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  int rc;
  // ALSA's negative codes are returned as positive numbers, which ErrorText turns back.
  if ((rc = snd_pcm_hw_params_any(pcm, hw)) < 0) return -rc;
  if ((rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) return -rc;
  if ((rc = snd_pcm_hw_params_set_format(pcm, hw, fmt)) < 0) return -rc;
  if ((rc = snd_pcm_hw_params_set_channels(pcm, hw, f.channels)) < 0) return -rc;
  unsigned rate = f.samplesPerSec;
  if ((rc = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0) return -rc;
  // A 250 ms buffer with quarter-length periods, both as near as the card allows; a refusal here
  // is not an error.
  unsigned bufferUs = 250000, periodUs = 62500;
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
  if ((rc = snd_pcm_hw_params(pcm, hw)) < 0) return -rc;
  snd_pcm_uframes_t period = 0;
  snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) == 0) {
    // The stream starts once a period of frames is in, at least one frame.
    snd_pcm_sw_params_set_start_threshold(pcm, sw, period ? period : 1);
    snd_pcm_sw_params(pcm, sw);
  }
  if ((rc = snd_pcm_prepare(pcm)) < 0) return -rc;
  return kOk;
}

class Alsa : public Backend {
 public:
  int Open(Direction dir, const std::string& name, const riff::WaveFormat& f, DoneNotice notice,
           std::unique_ptr<Device>* out) override {
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a busy device fails at once and reads and writes return -EAGAIN, which Run
    // handles.
    int rc = snd_pcm_open(&pcm, name.c_str(),
                          dir == Direction::kCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                          SND_PCM_NONBLOCK);
    if (rc < 0) return -rc;
    if ((rc = Configure(pcm, f)) != kOk) {
      snd_pcm_close(pcm);
      return rc;
    }
    // The device takes the handle and closes it when it is closed or destroyed.
    out->reset(new AlsaDevice(dir, f, std::move(notice), pcm));
    return kOk;
  }
};

// Guards the three settings below.
std::mutex g_lock;
std::shared_ptr<Backend> g_backend;
std::string g_name;
bool g_nameSet = false;

}  // namespace

std::shared_ptr<Backend> AlsaBackend() {
  static std::shared_ptr<Backend> alsa = std::make_shared<Alsa>();
  return alsa;
}

std::shared_ptr<Backend> SetBackend(std::shared_ptr<Backend> b) {
  std::lock_guard<std::mutex> l(g_lock);
  // Returns the backend in effect, ALSA when none was set, so a test can put it back. Passing null
  // returns to ALSA.
  std::shared_ptr<Backend> old = g_backend ? g_backend : AlsaBackend();
  g_backend = std::move(b);
  return old;
}

std::string DeviceName() {
  std::lock_guard<std::mutex> l(g_lock);
  if (g_nameSet) return g_name;
  const char* env = std::getenv("VEXORIN_SOUND_DEVICE");
  // An empty variable counts as unset.
  return env && *env ? env : "default";
}

void SetDeviceName(const std::string& name) {
  std::lock_guard<std::mutex> l(g_lock);
  g_name = name;
  // An empty name removes the override.
  g_nameSet = !name.empty();
}

int Open(Direction dir, const riff::WaveFormat& f, DoneNotice notice, std::unique_ptr<Device>* out) {
  std::shared_ptr<Backend> b;
  {
    std::lock_guard<std::mutex> l(g_lock);
    // Copied under the lock and used after it. A backend swapped meanwhile stays alive through the
    // copy, and DeviceName can take g_lock itself.
    b = g_backend ? g_backend : AlsaBackend();
  }
  return b->Open(dir, DeviceName(), f, std::move(notice), out);
}

}  // namespace sound
