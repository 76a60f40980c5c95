#include "preview_sound.h"

#include <sys/stat.h>

#include "doc_files.h"
#include "midi_player.h"
#include "recorder.h"
#include "sound_device.h"

std::string WavCopyName(const std::string& amrName) {
  if (amrName.size() < 4) return amrName + ".wav";
  return amrName.substr(0, amrName.size() - 4) + ".wav";
}

bool NamesAmr(const std::string& name) { return name.find(".amr", 1) != std::string::npos; }

SoundRoute RouteSound(const std::string& soundName, const std::string& workFolder) {
  const std::string lower = docfiles::LowerAscii(soundName);
  if (NamesAmr(lower)) return {SoundKind::kWave, workFolder + "/" + WavCopyName(soundName)};
  if (lower.find(".mid", 1) != std::string::npos) return {SoundKind::kMidi, workFolder + "/" + soundName};
  return {};
}

DeviceSound::DeviceSound() = default;
DeviceSound::~DeviceSound() = default;

void DeviceSound::PlayWave(const std::string& path) {
  if (waveFailed_) return;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // no copy: silence
  if (!wave_) wave_ = std::make_unique<CWavePlayer>();
  if (wave_->Play(path, nullptr) == CWavePlayer::kDeviceError) waveFailed_ = true;
}

void DeviceSound::StopWave() {
  if (wave_) wave_->Stop();
}

uint32_t DeviceSound::OpenMidi(const std::string& path) {
  if (device_) CloseMidi(device_);
  if (!midi_) midi_ = std::make_unique<FluidMidi>(true, std::string(), sound::DeviceName());
  if (!midi_->Open(path)) return 0;
  device_ = ++lastDevice_;
  return device_;
}

void DeviceSound::PlayMidi(uint32_t device) {
  if (device != 0 && device == device_) midi_->Play();
}

void DeviceSound::CloseMidi(uint32_t device) {
  if (device == 0 || device != device_) return;
  midi_->Close();
  device_ = 0;
}
