#pragma once
// A sound backend for tests: devices that fill and play blocks when the test says so, or
// on their own as fast as blocks come, with errors on demand.
#include <atomic>
#include <memory>
#include <string>

#include "sound_device.h"

namespace sound {

class FakeBackend : public Backend, public std::enable_shared_from_this<FakeBackend> {
 public:
  FakeBackend();
  ~FakeBackend() override;
  int Open(Direction dir, const std::string& deviceName, const riff::WaveFormat& f, DoneNotice notice,
           std::unique_ptr<Device>* out) override;

  // The next call of each kind fails with the code, once (0: none).
  std::atomic<int> openError{0};
  std::atomic<int> startError{0};
  std::atomic<int> resetError{0};
  std::atomic<int> closeError{0};
  // Queue calls fail with kErrBadBlock once this many more have succeeded (-1: never).
  std::atomic<int> queueFailAfter{-1};

  // Devices opened from now on complete their blocks by themselves.
  void SetAutomatic(bool on) { automatic_ = on; }

  // Capture: fills `blocks` queued blocks whole, then `extraBytes` of the next one. The
  // samples count up from 0 over the device's life. Returns the whole blocks filled.
  int FillCapture(int blocks, uint32_t extraBytes = 0);
  // Playback: plays n queued blocks; returns how many were played.
  int PlayBlocks(int n);

  std::string Played();         // every byte played, in order
  std::string CaptureDevice();  // the name the last capture device was opened with
  int Opens(Direction d);
  int Closes(Direction d);
  // Playback devices closed without a reset, their sound played out.
  int DrainedCloses();
  bool IsOpen(Direction d);
  int Queued(Direction d);
  riff::WaveFormat LastFormat(Direction d);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::atomic<bool> automatic_{false};
};

}  // namespace sound
