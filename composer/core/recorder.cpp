/*
 * Implements the WAV player and the recorder on top of the sound output and input threads. Each
 * class guards its open file with m_fileLock, which is shared between the user-interface thread's
 * start and stop calls and the device callback that reads or writes blocks. The player takes its
 * end notice out under that lock and runs it outside, so the notice fires at most once and never
 * after Stop. RecorderScope creates and deletes the global recorder.
 */
#include "recorder.h"

#include "sound_warning.h"

CRecorder* g_Recorder = nullptr;

// ---- player ----

CWavePlayer::CWavePlayer() { m_out.SetDataCallback(&CWavePlayer::OnPlaybackData, this); }

CWavePlayer::~CWavePlayer() { Stop(); }

CWavePlayer::Result CWavePlayer::Play(const std::string& path, std::function<void()> onEnd) {
  // Stopping first releases the old file and its notice before the new file is opened.
  Stop();
  auto file = std::make_unique<CWaveFile>(path, nullptr);
  if (!file->IsOpen()) return kFileError;
  // The format is copied out before the file is moved into the other overload.
  const riff::WaveFormat format = *file->GetFormat();
  return Play(std::move(file), format, std::move(onEnd));
}

CWavePlayer::Result CWavePlayer::Play(std::unique_ptr<CPcmSource> file, const riff::WaveFormat& format,
                                      std::function<void()> onEnd) {
  Stop();
  {
    std::lock_guard<std::mutex> l(m_fileLock);
    m_pFile = std::move(file);
    m_onEnd = std::move(onEnd);
  }
  // When the device does not start, the file and notice are dropped, so onEnd never runs for a
  // play that gave kDeviceError.
  if (!m_out.start(&format)) {
    std::lock_guard<std::mutex> l(m_fileLock);
    m_pFile.reset();
    m_onEnd = nullptr;
    return kDeviceError;
  }
  return kPlaying;
}

void CWavePlayer::Stop() {
  // The output is stopped before the file is freed; a callback already inside then finds no file
  // under the lock and returns.
  m_out.stop();
  std::lock_guard<std::mutex> l(m_fileLock);
  m_pFile.reset();
  m_onEnd = nullptr;
}

bool CWavePlayer::Playing() { return m_out.Running() || m_out.DeviceOpen(); }

void CWavePlayer::OnPlaybackData(CByteBuffer* block, void* context) {
  auto* self = static_cast<CWavePlayer*>(context);
  std::function<void()> end;
  {
    std::lock_guard<std::mutex> l(self->m_fileLock);
    // Read filling the block keeps playback going; a failed read or a missing file yields a
    // zero-length block, which ends the output.
    if (self->m_pFile && self->m_pFile->Read(block)) return;
    block->m_nLength = 0;
    if (!self->m_pFile) return;  // stopped meanwhile
    // The end of the data: released here, once; a stop that follows finds no file.
    self->m_pFile.reset();
    end = std::move(self->m_onEnd);
    self->m_onEnd = nullptr;
  }
  // The notice runs outside the lock, so it may take other locks without holding up the callback
  // path.
  if (end) end();
}

// ---- recorder ----

CRecorder::CRecorder() { m_in.SetDataCallback(&CRecorder::OnCaptureData, this); }

CRecorder::~CRecorder() {
  // The receiver is cleared first, so nothing is posted to it while the recorder is torn down.
  SetNotifyWindow(nullptr);
  StopRecording();
  StopPlayback();
}

void CRecorder::SetNotifyWindow(std::function<void(int)> post) {
  std::lock_guard<std::mutex> l(m_notifyLock);
  m_notify = std::move(post);
}

bool CRecorder::StartRecording() {
  {
    std::lock_guard<std::mutex> l(m_fileLock);
    m_pFile = std::make_unique<CWaveFile>(m_strFileName, &riff::kVoiceFormat);
    if (!m_pFile->IsOpen()) {
      m_pFile.reset();
      return false;
    }
  }
  return m_in.Start(nullptr);  // the file stays until StopRecording: an empty recording
}

void CRecorder::StopRecording() {
  m_in.Stop();
  std::lock_guard<std::mutex> l(m_fileLock);
  if (m_pFile) {
    m_pFile->Close();
    m_pFile.reset();
  }
}

void CRecorder::OnCaptureData(CByteBuffer* block, void* context) {
  auto* self = static_cast<CRecorder*>(context);
  std::lock_guard<std::mutex> l(self->m_fileLock);
  // A failed write asks the input to stop; the file itself stays open until StopRecording closes
  // it.
  if (self->m_pFile && !self->m_pFile->Write(block)) self->m_in.RequestStop();
}

void CRecorder::StartPlayback() {
  // Only kFileError is warned about here; kDeviceError passes silently.
  if (m_player.Play(m_strFileName, [this] { OnPlaybackEnd(); }) == CWavePlayer::kFileError)
    ShowWarning("Unable to open file");
}

void CRecorder::StopPlayback() { m_player.Stop(); }

void CRecorder::OnPlaybackEnd() {
  std::lock_guard<std::mutex> l(m_notifyLock);
  // Posting under m_notifyLock is what lets SetNotifyWindow promise that the previous receiver
  // gets nothing once it returns.
  if (m_notify) m_notify(kMsgPlaybackEnd);
}

RecorderScope::RecorderScope() {
  // A scope created while a recorder exists keeps that recorder, yet its own end deletes it.
  if (!g_Recorder) g_Recorder = new CRecorder;
}

RecorderScope::~RecorderScope() {
  delete g_Recorder;
  g_Recorder = nullptr;
}
