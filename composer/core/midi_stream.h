#pragma once
// A page's MIDI sound as a stream of samples, rendered by the MIDI renderer process
// ("midirender" beside the editor) under limits on its memory, processor time and file
// size, and on the wall time it may take to deliver sound. A crash, a limit or a stall there
// ends that process and is a refusal; the editor goes on.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "midi_render.h"
#include "process.h"
#include "riff.h"
#include "wave_file.h"

namespace midi {

// The sound's format: stereo, 16 bits, at the renderer's rate.
riff::WaveFormat Format();

// Why a stream was refused.
enum class Refusal { kNone, kNoRenderer, kStalled, kOverLimit, kCrashed };

struct StreamLimits {
  midirender::Limits renderer;
  uint32_t stallMs = 3000;            // the longest wait for sound while the player wants some
  uint32_t bufferBytes = 176400;      // read ahead at most: a second of sound
  uint32_t readWaitMs = 100;          // a block waits this long for sound, then is silence
};

class MidiStream : public CPcmSource {
 public:
  // Called once when the stream is refused (never after Stop): on its own thread, or within
  // Start when the renderer cannot be started.
  using RefusedHandler = std::function<void(Refusal why, const std::string& detail)>;
  MidiStream(StreamLimits limits, RefusedHandler refused);
  // Stops: the renderer's group is ended and its thread joined.
  ~MidiStream() override;
  MidiStream(const MidiStream&) = delete;
  MidiStream& operator=(const MidiStream&) = delete;

  // Starts rendering path (a regular file) with soundFont. False, with nothing started, when
  // the file cannot be opened; a renderer that cannot be started is refused (kNoRenderer).
  bool Start(const std::string& path, const std::string& soundFont);
  // The next samples; silence while the renderer is behind, false once it has ended and
  // everything it rendered was taken.
  bool Read(CByteBuffer* block) override;
  void Stop();
  // The stream has ended (played out, refused or stopped).
  bool Ended();
  Refusal Refused();
  // The renderer's process id while it runs (tests).
  pid_t RendererPid();

 private:
  void Run(int fd, proc::Child child);
  void Finish(Refusal why, const std::string& detail);

  const StreamLimits limits_;
  RefusedHandler refused_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string buffer_;  // rendered, not taken yet
  size_t taken_ = 0;    // of buffer_
  bool ended_ = false;
  Refusal refusal_ = Refusal::kNone;
  pid_t pid_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The renderer program: "midirender" in the folder of the calling program's executable, or
// the one set here by its full path (tests, whose programs live elsewhere).
std::string RendererProgram();
void SetRendererProgram(const std::string& path);

}  // namespace midi
