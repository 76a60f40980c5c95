#pragma once
// The recorder: voice capture into a WAV file and playback of WAV files, driven from the
// user-interface thread. The program has one, g_Recorder, for its whole run.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sound_threads.h"
#include "wave_file.h"

// Plays one WAV file at a time on the output device. Used by the recorder and by anything
// else that plays a WAV file: Play, then the end notice or Stop.
class CWavePlayer {
 public:
  enum Result { kPlaying = 0, kFileError = 1, kDeviceError = 2 };
  CWavePlayer();
  virtual ~CWavePlayer();
  CWavePlayer(const CWavePlayer&) = delete;
  CWavePlayer& operator=(const CWavePlayer&) = delete;

  // Stops what plays, then plays path from its start in the file's own format. onEnd runs
  // once when the data has run out (never after Stop), on the playback thread or within
  // Play for an empty file; it must only pass the news on, never call Play or Stop. The
  // last blocks are still heard after it. A file that is no WAV file gives kFileError.
  Result Play(const std::string& path, std::function<void()> onEnd);
  // The same for samples of the given format from any source (kDeviceError or kPlaying).
  Result Play(std::unique_ptr<CPcmSource> source, const riff::WaveFormat& format, std::function<void()> onEnd);
  // Stops at once; no end notice follows.
  void Stop();
  // Sound is still coming out (playing, or playing out its last blocks).
  bool Playing();

  CSoundOut& SoundOut() { return m_out; }

 private:
  static void OnPlaybackData(CByteBuffer* block, void* context);

  std::mutex m_fileLock;  // the file and the end notice
  std::unique_ptr<CPcmSource> m_pFile;
  std::function<void()> m_onEnd;
  CSoundOut m_out;
};

// Message number the recorder posts to its notify window at the end of playback.
constexpr int kMsgPlaybackEnd = 103;

class CRecorder {
 public:
  CRecorder();
  virtual ~CRecorder();
  CRecorder(const CRecorder&) = delete;
  CRecorder& operator=(const CRecorder&) = delete;

  // Where the recording is written and played from; set by the caller.
  std::string m_strFileName;
  // Receives message 103 (posted, never waited for); empty: none. Once this returns, the
  // previous receiver gets nothing more.
  void SetNotifyWindow(std::function<void(int message)> post);

  // False when nothing is recorded: the file cannot be written, or the device cannot start
  // (told as the device's warnings tell it; StopRecording then leaves an empty recording).
  bool StartRecording();
  void StopRecording();
  void StartPlayback();
  void StopPlayback();
  virtual void OnPlaybackEnd();

  CSoundIn& SoundIn() { return m_in; }
  CWavePlayer& Player() { return m_player; }

 private:
  static void OnCaptureData(CByteBuffer* block, void* context);

  std::mutex m_notifyLock;
  std::function<void(int)> m_notify;
  std::mutex m_fileLock;  // the recording file
  std::unique_ptr<CWaveFile> m_pFile;
  CWavePlayer m_player;
  CSoundIn m_in;
};

// The program's recorder; null outside a RecorderScope.
extern CRecorder* g_Recorder;

// Makes g_Recorder and its two sound threads; destroys them when it ends, which the
// program does before its application object goes.
class RecorderScope {
 public:
  RecorderScope();
  ~RecorderScope();
  RecorderScope(const RecorderScope&) = delete;
  RecorderScope& operator=(const RecorderScope&) = delete;
};
