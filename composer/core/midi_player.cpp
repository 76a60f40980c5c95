#include "midi_player.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <sys/stat.h>

#include <mutex>

#include "dyn_lib.h"

// FluidSynth is opened when the first MIDI sound is played, not at the program's start.
namespace fluidlib {
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, delete_fluid_audio_driver);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, delete_fluid_player);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, delete_fluid_settings);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, delete_fluid_synth);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_is_midifile);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_player_add);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_player_get_status);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_player_play);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_player_seek);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_player_stop);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_set_log_function);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_settings_setint);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_settings_setstr);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_synth_all_sounds_off);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_synth_sfload);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_synth_system_reset);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, fluid_synth_write_s16);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, new_fluid_audio_driver);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, new_fluid_player);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, new_fluid_settings);
DYNLIB_FUNCTION(FLUIDSYNTH_SONAME, new_fluid_synth);
}  // namespace fluidlib

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// FluidSynth prints to stderr by default; the suite writes no log.
void SilenceFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
      fluidlib::fluid_set_log_function(level, nullptr, nullptr);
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
  if (synth_) fluidlib::delete_fluid_synth(synth_);
  if (settings_) fluidlib::delete_fluid_settings(settings_);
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
  settings_ = fluidlib::new_fluid_settings();
  if (!settings_) return false;
  // The player advances with the rendered samples, so Render and the device keep it in time.
  fluidlib::fluid_settings_setstr(settings_, "player.timing-source", "sample");
  fluidlib::fluid_settings_setint(settings_, "synth.lock-memory", 0);
  fluidlib::fluid_settings_setstr(settings_, "audio.driver", "alsa");
  fluidlib::fluid_settings_setstr(settings_, "audio.alsa.device", device_.c_str());
  synth_ = fluidlib::new_fluid_synth(settings_);
  if (!synth_) return false;
  if (fluidlib::fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) {
    fluidlib::delete_fluid_synth(synth_);
    synth_ = nullptr;
    return false;
  }
  failed_ = false;
  return true;
}

bool FluidMidi::Open(const std::string& path) {
  Close();
  if (!IsRegularFile(path) || !dynlib::Load(FLUIDSYNTH_SONAME) || !fluidlib::fluid_is_midifile(path.c_str()))
    return false;
  if (!EnsureSynth()) return false;
  fluidlib::fluid_synth_system_reset(synth_);  // programs and controllers of the last file
  player_ = fluidlib::new_fluid_player(synth_);
  if (!player_) return false;
  if (fluidlib::fluid_player_add(player_, path.c_str()) != FLUID_OK) {
    fluidlib::delete_fluid_player(player_);
    player_ = nullptr;
    return false;
  }
  // The device renders only while a player stands: the driver's thread runs the player's
  // timer, so a player deleted under it would be used after it is freed.
  if (withDevice_ && !StartDriver()) {
    Close();
    return false;
  }
  return true;
}

bool FluidMidi::StartDriver() {
  if (deviceFailed_) return false;
  deviceFailed_ = true;  // a missing device stays missing for this run
  if (!DeviceFree(device_.c_str())) return false;
  driver_ = fluidlib::new_fluid_audio_driver(settings_, synth_);
  if (!driver_) return false;
  deviceFailed_ = false;
  return true;
}

void FluidMidi::Play() {
  if (!player_) return;
  fluidlib::fluid_player_seek(player_, 0);
  fluidlib::fluid_player_play(player_);
}

void FluidMidi::Close() {
  if (driver_) {
    fluidlib::delete_fluid_audio_driver(driver_);  // its thread has ended on return
    driver_ = nullptr;
  }
  if (!player_) return;
  fluidlib::fluid_player_stop(player_);
  fluidlib::delete_fluid_player(player_);
  player_ = nullptr;
  if (synth_) fluidlib::fluid_synth_all_sounds_off(synth_, -1);  // voices end at once, the reverb fades
}

bool FluidMidi::IsPlaying() const {
  return player_ && fluidlib::fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
}

int FluidMidi::Render(int16_t* stereo, int frames) {
  if (withDevice_ || !synth_ || frames <= 0) return 0;
  if (fluidlib::fluid_synth_write_s16(synth_, frames, stereo, 0, 2, stereo, 1, 2) != FLUID_OK) return 0;
  return frames;
}
