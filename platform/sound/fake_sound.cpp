/*
 * A test backend whose devices reuse QueuedDevice's queueing and decide only how bytes move.
 * Capture blocks are filled with a counting 16-bit sample, and playback bytes are appended to one
 * shared record. The backend and its devices share a State through a shared_ptr. It holds the open
 * device per direction, the counters and the last formats. Blocks move when the test calls
 * FillCapture or PlayBlocks, or on a per-device thread when automatic mode was on at open.
 * Injected errors are read from the backend's atomics on each call.
 */
#include "fake_sound.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace sound {

class FakeDevice;

// Held by the backend and by every device it opened, so it lives as long as the last of them.
struct FakeBackend::State {
  std::mutex devMu;  // taken before any device lock
  // Slot 0 is capture and slot 1 playback. Only the latest device opened in a direction is kept,
  // and a device clears its slot only while it is still the one there.
  FakeDevice* open[2] = {nullptr, nullptr};
  std::mutex dataMu;  // taken last
  std::string played;
  std::string captureName;
  int opens[2] = {0, 0};
  int closes[2] = {0, 0};
  int drained = 0;
  riff::WaveFormat formats[2];
  FakeBackend* owner = nullptr;
};

namespace {
int Index(Direction d) { return d == Direction::kCapture ? 0 : 1; }

// Reads and clears in one atomic step, so each code set fails exactly one call even across
// threads.
int TakeError(std::atomic<int>& e) { return e.exchange(0); }
}  // namespace

class FakeDevice : public QueuedDevice {
 public:
  FakeDevice(Direction dir, const riff::WaveFormat& f, DoneNotice notice, std::shared_ptr<FakeBackend::State> st,
             FakeBackend* owner, bool automatic)
      : QueuedDevice(dir, f, std::move(notice)), st_(std::move(st)), owner_(owner) {
    // Started last in the constructor body, after every member the thread uses is already
    // initialized.
    if (automatic) auto_ = std::thread([this] { RunAutomatic(); });
  }
  ~FakeDevice() override {
    StopAutomatic();
    Unregister();
  }

  int Queue(Block* b) override {
    // Counts successes down. With 2, two calls queue normally, the third returns kErrBadBlock and
    // the counter goes back to -1.
    int after = owner_->queueFailAfter.load();
    if (after == 0) {
      owner_->queueFailAfter = -1;
      return kErrBadBlock;
    }
    if (after > 0) owner_->queueFailAfter = after - 1;
    return QueuedDevice::Queue(b);
  }
  int Start() override {
    if (int e = TakeError(owner_->startError)) return e;
    return QueuedDevice::Start();
  }
  int Reset() override {
    if (int e = TakeError(owner_->resetError)) return e;
    return QueuedDevice::Reset();
  }
  int Close() override {
    if (int e = TakeError(owner_->closeError)) return e;
    return QueuedDevice::Close();
  }

  // Moves up to bytes of the front block; true when that block completed.
  bool Step(uint32_t bytes) {
    Block* b = Front();
    if (!b) return false;
    // Move runs the lambda under the device lock and returns the block only when this step
    // completed it.
    return Move(b, [&](Block* blk, uint32_t at) -> uint32_t {
             uint32_t n = blk->bufferLength - at;
             if (bytes < n) n = bytes;
             if (dir_ == Direction::kCapture) {
               // Writes whole 16-bit samples only; an odd last byte counts as moved but is left as
               // it was.
               for (uint32_t i = 0; i + 1 < n; i += 2) {
                 riff::PutLe16(blk->data + at + i, static_cast<uint16_t>(sample_++));
               }
             } else {
               std::lock_guard<std::mutex> l(st_->dataMu);
               st_->played.append(blk->data + at, n);
             }
             return n;
           }) != nullptr;
  }

 protected:
  void OnClose(bool wasReset) override {
    StopAutomatic();
    {
      std::lock_guard<std::mutex> l(st_->dataMu);
      st_->closes[Index(dir_)]++;
      // A playback close counts as drained only if no Reset came after the last Queue, since Queue
      // clears the reset mark.
      if (dir_ == Direction::kPlayback && !wasReset) st_->drained++;
    }
    Unregister();
  }

 private:
  void Unregister() {
    std::lock_guard<std::mutex> l(st_->devMu);
    if (st_->open[Index(dir_)] == this) st_->open[Index(dir_)] = nullptr;
  }
  void StopAutomatic() {
    quit_ = true;
    // Not joined when called on the automatic thread itself, as from a done notice that closes the
    // device, since a thread cannot join itself. The loop then ends through quit_.
    if (auto_.joinable() && auto_.get_id() != std::this_thread::get_id()) auto_.join();
  }
  void RunAutomatic() {
    while (!quit_) {
      // With UINT32_MAX each successful step completes a whole block. The thread sleeps only when
      // nothing is queued or capture has not started.
      if (!Step(UINT32_MAX)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  std::shared_ptr<FakeBackend::State> st_;
  FakeBackend* owner_;
  uint32_t sample_ = 0;
  std::atomic<bool> quit_{false};
  std::thread auto_;
};

FakeBackend::FakeBackend() : state_(std::make_shared<State>()) { state_->owner = this; }

FakeBackend::~FakeBackend() = default;

int FakeBackend::Open(Direction dir, const std::string& deviceName, const riff::WaveFormat& f, DoneNotice notice,
                      std::unique_ptr<Device>* out) {
  if (int e = TakeError(openError)) return e;
  if (f.formatTag != 1 || f.channels == 0 || f.samplesPerSec == 0 || f.bitsPerSample == 0) return kErrFormat;
  // The device is owned through *out; the State keeps only a plain pointer, which the device
  // clears when it closes or is destroyed.
  auto* dev = new FakeDevice(dir, f, std::move(notice), state_, this, automatic_);
  {
    std::lock_guard<std::mutex> l(state_->devMu);
    state_->open[Index(dir)] = dev;
  }
  {
    std::lock_guard<std::mutex> l(state_->dataMu);
    state_->opens[Index(dir)]++;
    state_->formats[Index(dir)] = f;
    if (dir == Direction::kCapture) state_->captureName = deviceName;
  }
  out->reset(dev);
  return kOk;
}

int FakeBackend::FillCapture(int blocks, uint32_t extraBytes) {
  // Holds devMu for the whole fill, so a device closing on another thread waits in Unregister and
  // stays alive until the steps are done.
  std::lock_guard<std::mutex> l(state_->devMu);
  FakeDevice* d = state_->open[0];
  if (!d) return 0;
  int filled = 0;
  while (filled < blocks && d->Step(UINT32_MAX)) ++filled;
  // Example: extraBytes 100 writes 50 samples into the next block. It leaves that block queued
  // unless 100 bytes or fewer of it remain.
  if (extraBytes) d->Step(extraBytes);
  return filled;
}

int FakeBackend::PlayBlocks(int n) {
  std::lock_guard<std::mutex> l(state_->devMu);
  FakeDevice* d = state_->open[1];
  if (!d) return 0;
  int played = 0;
  while (played < n && d->Step(UINT32_MAX)) ++played;
  return played;
}

std::string FakeBackend::Played() {
  std::lock_guard<std::mutex> l(state_->dataMu);
  return state_->played;
}

std::string FakeBackend::CaptureDevice() {
  std::lock_guard<std::mutex> l(state_->dataMu);
  return state_->captureName;
}

int FakeBackend::Opens(Direction d) {
  std::lock_guard<std::mutex> l(state_->dataMu);
  return state_->opens[Index(d)];
}

int FakeBackend::Closes(Direction d) {
  std::lock_guard<std::mutex> l(state_->dataMu);
  return state_->closes[Index(d)];
}

int FakeBackend::DrainedCloses() {
  std::lock_guard<std::mutex> l(state_->dataMu);
  return state_->drained;
}

bool FakeBackend::IsOpen(Direction d) {
  std::lock_guard<std::mutex> l(state_->devMu);
  return state_->open[Index(d)] != nullptr;
}

int FakeBackend::Queued(Direction d) {
  std::lock_guard<std::mutex> l(state_->devMu);
  FakeDevice* dev = state_->open[Index(d)];
  return dev ? dev->QueuedCount() : 0;
}

riff::WaveFormat FakeBackend::LastFormat(Direction d) {
  std::lock_guard<std::mutex> l(state_->dataMu);
  return state_->formats[Index(d)];
}

}  // namespace sound
