#pragma once
// Sound devices in the shape of the old wave-in and wave-out calls: blocks are queued at
// an open device and each comes back through the device's done notice when it has been
// filled (capture) or handed to the sound card (playback). Devices are opened through a
// backend: ALSA normally, a fake one in tests.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "riff.h"

namespace sound {

// One block at a device (the old wave header).
struct Block {
  char* data = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesRecorded = 0;  // capture: bytes filled so far
  uint32_t flags = 0;
  void* user = nullptr;
};
constexpr uint32_t kDone = 1;
constexpr uint32_t kPrepared = 2;
constexpr uint32_t kQueued = 16;

// Error codes: 0 success; below 0x200 a system error number; the device layer's own from 0x200.
enum : int {
  kOk = 0,
  kErrNotOpen = 0x201,
  kErrStillQueued = 0x202,
  kErrUnprepared = 0x203,
  kErrFormat = 0x204,
  kErrBadBlock = 0x205,
};
// The text of a code, as the device layer describes it.
std::string ErrorText(int code);

int PrepareBlock(Block* b);
// Refused while the block is still queued.
int UnprepareBlock(Block* b);

class Device;
// A block comes back. Called on any thread (the device's own, or the one that resets it);
// the receiver posts it to its own thread and returns.
using DoneNotice = std::function<void(Device*, Block*)>;

enum class Direction { kCapture, kPlayback };

class Device {
 public:
  virtual ~Device() = default;
  // Capture: adds an empty block; playback: writes a full one. The block must be prepared.
  virtual int Queue(Block* b) = 0;
  // Capture: starts filling the queued blocks. Playback starts at its first block.
  virtual int Start() = 0;
  // Stops at once; every queued block comes back (capture: with what it holds).
  virtual int Reset() = 0;
  // kErrStillQueued while blocks are queued. Playback that was not reset plays out what
  // was written before the device closes.
  virtual int Close() = 0;
};

// The queue, flags and notices that every device shares; subclasses move the sound.
class QueuedDevice : public Device {
 public:
  QueuedDevice(Direction dir, const riff::WaveFormat& f, DoneNotice notice);
  int Queue(Block* b) override;
  int Start() override;
  int Reset() override;
  int Close() override;
  int QueuedCount();

 protected:
  // The front block, when there is one to work on (capture: only after Start).
  Block* Front();
  // Capture: appends bytes to the front block and returns it when it is full.
  // Playback: takes bytes of the front block; returns it when all of it was taken.
  // Both return the number of bytes moved in *moved. Work on a block that a reset took
  // away meanwhile is refused (0 moved).
  Block* Move(Block* expected, const std::function<uint32_t(Block*, uint32_t offset)>& io);
  void Notify(Block* b);
  // Subclass hooks, called with the queue lock held.
  virtual void OnReset() {}
  // Called once, without the lock, when Close succeeds.
  virtual void OnClose(bool wasReset) { (void)wasReset; }

  const Direction dir_;
  const riff::WaveFormat format_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Block*> queue_;
  uint32_t offset_ = 0;  // playback: bytes of the front block already taken
  bool started_ = false;
  bool reset_ = false;
  bool closed_ = false;

 private:
  DoneNotice notice_;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int Open(Direction dir, const std::string& deviceName, const riff::WaveFormat& f, DoneNotice notice,
                   std::unique_ptr<Device>* out) = 0;
};

// The ALSA backend.
std::shared_ptr<Backend> AlsaBackend();
// The backend devices are opened through (ALSA unless a test installed another); returns the previous one.
std::shared_ptr<Backend> SetBackend(std::shared_ptr<Backend> b);
// The device name: the setting VEXORIN_SOUND_DEVICE from the environment, else "default".
std::string DeviceName();
void SetDeviceName(const std::string& name);

// Opens the configured device for 16-bit PCM in format f.
int Open(Direction dir, const riff::WaveFormat& f, DoneNotice notice, std::unique_ptr<Device>* out);

}  // namespace sound
