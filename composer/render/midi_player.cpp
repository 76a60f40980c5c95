/*
 * Wraps FluidSynth for the renderer: one synthesizer, built lazily with a soundfont, and one
 * player per loaded file. Open resets the synth and loads the file's bytes into a fresh player,
 * and Play starts it from the beginning. Each Render call pulls frames from the synth, which also
 * moves the player on, because its timing follows the rendered samples. Close drops the player but
 * keeps the synth for the next file.
 */
#include "midi_player.h"

#include <fluidsynth.h>

#include <mutex>

#include "midi_render.h"

namespace {

// FluidSynth prints to stderr by default; the suite writes no log.
void SilenceFluidLog() {
  // The log handlers are replaced once per process, however many FluidMidi objects are made.
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

}  // namespace

FluidMidi::FluidMidi(std::string soundFont)
    : soundFont_(soundFont.empty() ? midirender::DefaultSoundFont() : std::move(soundFont)) {}

FluidMidi::~FluidMidi() {
  Close();
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

bool FluidMidi::EnsureSynth() {
  if (synth_) return true;
  if (failed_ || soundFont_.empty()) return false;
  SilenceFluidLog();
  // failed_ is set before any step and cleared only at the end. Any failure therefore leaves it
  // true, and later calls return at once instead of trying again.
  failed_ = true;  // one attempt
  settings_ = new_fluid_settings();
  if (!settings_) return false;
  // The player advances with the rendered samples.
  fluid_settings_setstr(settings_, "player.timing-source", "sample");
  fluid_settings_setint(settings_, "synth.lock-memory", 0);
  fluid_settings_setnum(settings_, "synth.sample-rate", midirender::kSampleRate);
  synth_ = new_fluid_synth(settings_);
  if (!synth_) return false;
  if (fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) {
    delete_fluid_synth(synth_);
    synth_ = nullptr;
    return false;
  }
  failed_ = false;
  return true;
}

bool FluidMidi::Open(const std::string& bytes) {
  Close();
  // A string shorter than four bytes also compares unequal, so it is refused here.
  if (bytes.compare(0, 4, "MThd") != 0) return false;
  if (!EnsureSynth()) return false;
  // The reset clears any programs and controllers left over from the last file.
  fluid_synth_system_reset(synth_);  // programs and controllers of the last file
  player_ = new_fluid_player(synth_);
  if (!player_) return false;
  if (fluid_player_add_mem(player_, bytes.data(), bytes.size()) != FLUID_OK) {
    delete_fluid_player(player_);
    player_ = nullptr;
    return false;
  }
  return true;
}

void FluidMidi::Play() {
  if (!player_) return;
  // Seeking to 0 first makes a replay start at the beginning.
  fluid_player_seek(player_, 0);
  fluid_player_play(player_);
}

void FluidMidi::Close() {
  if (!player_) return;
  fluid_player_stop(player_);
  delete_fluid_player(player_);
  player_ = nullptr;
  // Passing -1 silences every channel.
  if (synth_) fluid_synth_all_sounds_off(synth_, -1);  // voices end at once, the reverb fades
}

bool FluidMidi::IsPlaying() const {
  return player_ && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
}

int FluidMidi::Render(int16_t* stereo, int frames) {
  if (!synth_ || frames <= 0) return 0;
  // Left samples go to even indices and right samples to odd ones (offsets 0 and 1, stride 2),
  // which interleaves stereo in the one buffer; any failure reports 0 frames.
  if (fluid_synth_write_s16(synth_, frames, stereo, 0, 2, stereo, 1, 2) != FLUID_OK) return 0;
  return frames;
}
