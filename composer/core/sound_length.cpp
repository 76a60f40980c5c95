/*
 * Measures how long a page sound plays, in milliseconds, from WAV or standard MIDI file content.
 * WAV length comes from the layout riff::FindWaveLayout reports; MIDI length comes from walking
 * every track with ReadTrack to find its last event tick, then turning ticks into time with the
 * merged tempo map or the SMPTE frame rate. MeasureSoundMs picks the file, taking the WAV copy for
 * an AMR name, tries WAV first and falls back to MIDI, giving 0 when neither parses.
 */
#include "sound_length.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "doc_files.h"
#include "editor_rules.h"
#include "safe_file.h"

namespace sound {
namespace {

// Big-endian, as MIDI stores its numbers; the caller checks the bounds.
uint32_t B32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}
uint16_t B16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}

constexpr int64_t kMaxMidiBytes = 8 * 1024 * 1024;

// A variable-length quantity of at most four bytes.
bool VarLen(const std::string& b, size_t end, size_t* at, uint32_t* v) {
  *v = 0;
  for (int i = 0; i < 4; ++i) {
    if (*at >= end) return false;
    const uint8_t c = static_cast<uint8_t>(b[(*at)++]);
    *v = (*v << 7) | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}

struct Track {
  uint64_t endTick = 0;
  std::map<uint64_t, uint32_t> tempos;  // tick -> microseconds per quarter note
};

// Walks one track's events; a damaged track ends where the damage starts.
Track ReadTrack(const std::string& b, size_t at, size_t end) {
  Track t;
  uint64_t tick = 0;
  uint8_t status = 0;
  while (at < end) {
    uint32_t delta;
    if (!VarLen(b, end, &at, &delta)) break;
    tick += delta;
    if (at >= end) break;
    uint8_t c = static_cast<uint8_t>(b[at]);
    // Only channel statuses (below 0xF0) become the running status; meta and system exclusive
    // events leave it unchanged.
    if (c & 0x80) {
      ++at;
      if (c < 0xF0) status = c;
    } else if (status) {
      c = status;  // running status: c is the first data byte, still unread
    } else {
      break;
    }
    if (c == 0xFF) {
      if (at >= end) break;
      const uint8_t type = static_cast<uint8_t>(b[at++]);
      uint32_t len;
      if (!VarLen(b, end, &at, &len) || len > end - at) break;
      // A tempo event holds three big-endian bytes of microseconds per quarter note; a zero tempo
      // is ignored so it cannot zero the time.
      if (type == 0x51 && len == 3) {
        const uint32_t us = static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
                            static_cast<uint8_t>(b[at + 2]);
        if (us > 0) t.tempos[tick] = us;
      }
      at += len;
      // endTick moves with every event, so a track lacking an end marker still measures to its
      // last event.
      t.endTick = tick;
      if (type == 0x2F) break;
      continue;
    }
    if (c == 0xF0 || c == 0xF7) {
      uint32_t len;
      if (!VarLen(b, end, &at, &len) || len > end - at) break;
      at += len;
      t.endTick = tick;
      continue;
    }
    if (c >= 0xF0) break;  // system common messages do not occur in files
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, every other channel
    // message two.
    const int dataBytes = (c & 0xF0) == 0xC0 || (c & 0xF0) == 0xD0 ? 1 : 2;
    if (end - at < static_cast<size_t>(dataBytes)) break;
    at += static_cast<size_t>(dataBytes);
    t.endTick = tick;
  }
  return t;
}

}  // namespace

bool WavLengthMs(const riff::ReadAt& read, int64_t fileSize, int64_t* ms) {
  riff::WaveLayout w;
  if (riff::FindWaveLayout(read, fileSize, &w) != riff::WaveError::kNone) return false;
  const riff::WaveFormat& f = w.format;
  // A compressed format with a fact chunk is timed by sample count: 16000 samples at 8000 Hz give
  // 2000 ms.
  if (f.formatTag != 1 && w.factSamples >= 0 && f.samplesPerSec > 0) {
    *ms = w.factSamples * 1000 / f.samplesPerSec;
    return true;
  }
  // A zero average byte rate falls back to block size times sample rate: 16000 data bytes at 8000
  // bytes a second give 2000 ms.
  const int64_t perSecond = f.avgBytesPerSec != 0 ? f.avgBytesPerSec : static_cast<int64_t>(f.blockAlign) * f.samplesPerSec;
  if (perSecond == 0) return false;
  *ms = w.dataSize * 1000 / perSecond;
  return true;
}

bool WavLengthMs(const std::string& file, int64_t* ms) {
  return WavLengthMs(riff::ReadAtBytes(file), static_cast<int64_t>(file.size()), ms);
}

bool MidiLengthMs(const std::string& b, int64_t* ms) {
  // Fourteen bytes hold "MThd", the header length and the six header bytes; the division is the
  // last two of them.
  if (b.size() < 14 || b.compare(0, 4, "MThd") != 0) return false;
  const uint32_t hdrLen = B32(b, 4);
  if (hdrLen < 6 || 8 + static_cast<uint64_t>(hdrLen) > b.size()) return false;
  const uint16_t division = B16(b, 12);
  if (division == 0) return false;
  std::vector<Track> tracks;
  size_t at = 8 + hdrLen;
  // Chunks other than "MTrk" are stepped over, and a chunk claiming more than remains is read up
  // to the end of the buffer.
  while (at + 8 <= b.size()) {
    const uint32_t len = B32(b, at + 4);
    const size_t body = at + 8;
    const size_t end = len > b.size() - body ? b.size() : body + len;
    if (b.compare(at, 4, "MTrk") == 0) tracks.push_back(ReadTrack(b, body, end));
    if (end == b.size()) break;
    at = end;
  }
  if (tracks.empty()) return false;
  uint64_t endTick = 0;
  std::map<uint64_t, uint32_t> tempos;
  for (const Track& t : tracks) {
    if (t.endTick > endTick) endTick = t.endTick;
    for (const auto& kv : t.tempos) tempos.insert(kv);  // the first track to set a tick wins
  }
  // A set top bit means SMPTE timing: the high byte is minus the frames per second and 29 stands
  // for 29.97. For 0xE728 that is 25 fps with 40 ticks a frame, so 5000 ticks give 5000 ms.
  if (division & 0x8000) {
    int fps = -static_cast<int8_t>(division >> 8);
    const int perFrame = division & 0xFF;
    if (fps <= 0 || perFrame == 0) return false;
    const double rate = fps == 29 ? 29.97 : fps;
    *ms = static_cast<int64_t>(static_cast<double>(endTick) * 1000.0 / (rate * perFrame));
    return true;
  }
  // Microseconds, summed piece by piece between tempo changes.
  double us = 0;
  uint64_t tick = 0;
  // Until the first tempo event the time runs at 500000 microseconds per quarter note.
  uint32_t tempo = 500000;
  for (const auto& kv : tempos) {
    // A tempo change at or after the last event cannot lengthen the sound.
    if (kv.first >= endTick) break;
    // With division 480, a change at tick 960 to 250000 and endTick 1440: 960 × 500000 / 480 =
    // 1000000 µs, plus 480 × 250000 / 480 = 250000 µs, giving 1250 ms.
    us += static_cast<double>(kv.first - tick) * tempo / division;
    tick = kv.first;
    tempo = kv.second;
  }
  us += static_cast<double>(endTick - tick) * tempo / division;
  *ms = static_cast<int64_t>(us / 1000.0);
  return true;
}

int64_t MeasureSoundMs(const std::string& path) {
  std::string target = path;
  // An AMR sound is measured from its WAV copy, made by replacing the last three characters:
  // "a.amr" becomes "a.wav".
  if (editor::NameHolds(path, ".amr") && target.size() >= 3)
    target = target.substr(0, target.size() - 3) + "wav";
  const bool wav = editor::NameHolds(target, ".wav");
  const bool mid = editor::NameHolds(target, ".mid");
  // Other kinds give kUnmeasuredMs, which sets them apart from a file that could not be read or
  // parsed (0).
  if (!wav && !mid) return kUnmeasuredMs;
  // Told by content, as the system's player does, whatever the name says.
  struct stat st;
  const int fd = safefile::OpenRegular(target, false, &st);
  if (fd < 0) return 0;
  int64_t ms = 0;
  // The content is tried as WAV first, whatever the extension says.
  const bool told = WavLengthMs(riff::ReadAtFd(fd), st.st_size, &ms);
  ::close(fd);
  if (told) return ms;
  std::string head;
  // Reads at most kMaxMidiBytes of the file for MIDI parsing.
  if (docfiles::ReadHead(target, static_cast<size_t>(kMaxMidiBytes), false, &head) && MidiLengthMs(head, &ms))
    return ms;
  return 0;
}

}  // namespace sound
