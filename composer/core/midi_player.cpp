#include "midi_player.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <sys/stat.h>

#include <mutex>

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// FluidSynth prints to stderr by default; the suite writes no log.
void SilenceFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

// FluidSynth opens the device blocking, which would wait for as long as another program
// holds it; a device that is busy or missing now is taken as none.
bool DeviceFree(const char* name) {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsa); });  // no log on stderr
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_close(pcm);
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FluidMidi::FluidMidi(bool withDevice, std::string soundFont, std::string device)
    : withDevice_(withDevice),
      soundFont_(soundFont.empty() ? DefaultSoundFont() : std::move(soundFont)),
      device_(std::move(device)) {}

FluidMidi::~FluidMidi() {
  Close();
  if (driver_) delete_fluid_audio_driver(driver_);
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

std::string FluidMidi::DefaultSoundFont() {
  for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
    if (IsRegularFile(p)) return p;
  return std::string();
}

bool FluidMidi::EnsureSynth() {
  if (synth_) return true;
  if (failed_ || soundFont_.empty()) return false;
  SilenceFluidLog();
  failed_ = true;  // one attempt: a missing device stays missing for this run
  settings_ = new_fluid_settings();
  if (!settings_) return false;
  // The player advances with the rendered samples, so Render and the device keep it in time.
  fluid_settings_setstr(settings_, "player.timing-source", "sample");
  fluid_settings_setint(settings_, "synth.lock-memory", 0);
  fluid_settings_setstr(settings_, "audio.driver", "alsa");
  fluid_settings_setstr(settings_, "audio.alsa.device", device_.c_str());
  synth_ = new_fluid_synth(settings_);
  if (!synth_) return false;
  if (fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) {
    delete_fluid_synth(synth_);
    synth_ = nullptr;
    return false;
  }
  if (withDevice_) {
    if (!DeviceFree(device_.c_str())) {
      delete_fluid_synth(synth_);
      synth_ = nullptr;
      return false;
    }
    driver_ = new_fluid_audio_driver(settings_, synth_);
    if (!driver_) {
      delete_fluid_synth(synth_);
      synth_ = nullptr;
      return false;
    }
  }
  failed_ = false;
  return true;
}

bool FluidMidi::Open(const std::string& path) {
  Close();
  if (!IsRegularFile(path) || !fluid_is_midifile(path.c_str())) return false;
  if (!EnsureSynth()) return false;
  fluid_synth_system_reset(synth_);  // programs and controllers of the last file
  player_ = new_fluid_player(synth_);
  if (!player_) return false;
  if (fluid_player_add(player_, path.c_str()) != FLUID_OK) {
    delete_fluid_player(player_);
    player_ = nullptr;
    return false;
  }
  return true;
}

void FluidMidi::Play() {
  if (!player_) return;
  fluid_player_seek(player_, 0);
  fluid_player_play(player_);
}

void FluidMidi::Close() {
  if (!player_) return;
  fluid_player_stop(player_);
  delete_fluid_player(player_);
  player_ = nullptr;
  if (synth_) fluid_synth_all_sounds_off(synth_, -1);  // voices end at once, the reverb fades
}

bool FluidMidi::IsPlaying() const {
  return player_ && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
}

int FluidMidi::Render(int16_t* stereo, int frames) {
  if (withDevice_ || !synth_ || frames <= 0) return 0;
  if (fluid_synth_write_s16(synth_, frames, stereo, 0, 2, stereo, 1, 2) != FLUID_OK) return 0;
  return frames;
}
