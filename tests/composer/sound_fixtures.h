#pragma once
// Small sound files built by the tests: PCM WAV of a given length, Standard MIDI Files.
#include <cstdint>
#include <string>
#include <vector>

namespace soundfix {

inline void Le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void Be(std::string& s, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// 8 kHz mono 16-bit PCM; dataBytes overrides the data chunk's stated size; junkBytes > 0
// puts a JUNK chunk of that size before the data.
inline std::string Wav(int ms, int64_t statedBytes = -1, bool withList = false, uint32_t junkBytes = 0) {
  const uint32_t bytes = static_cast<uint32_t>(ms) * 16;
  std::string fmt = "fmt ";
  Le(fmt, 16, 4);
  Le(fmt, 1, 2);
  Le(fmt, 1, 2);
  Le(fmt, 8000, 4);
  Le(fmt, 16000, 4);
  Le(fmt, 2, 2);
  Le(fmt, 16, 2);
  std::string extra;
  if (withList) {
    extra = "LIST";
    Le(extra, 5, 4);
    extra += std::string("INFOx") + '\0';  // odd length, padded
  }
  if (junkBytes > 0) {
    extra += "JUNK";
    Le(extra, junkBytes, 4);
    extra += std::string(junkBytes + (junkBytes & 1), '\0');
  }
  std::string data = "data";
  Le(data, statedBytes >= 0 ? static_cast<uint32_t>(statedBytes) : bytes, 4);
  data += std::string(bytes, '\0');
  std::string body = "WAVE" + fmt + extra + data;
  std::string out = "RIFF";
  Le(out, static_cast<uint32_t>(body.size()), 4);
  return out + body;
}

inline std::string VarLen(uint32_t v) {
  std::string bytes(1, static_cast<char>(v & 0x7F));
  while (v >>= 7) bytes.insert(bytes.begin(), static_cast<char>((v & 0x7F) | 0x80));
  return bytes;
}

inline std::string Track(const std::string& events) {
  std::string t = "MTrk";
  Be(t, static_cast<uint32_t>(events.size()), 4);
  return t + events;
}

inline std::string Midi(int format, uint16_t division, const std::vector<std::string>& tracks) {
  std::string m = "MThd";
  Be(m, 6, 4);
  Be(m, static_cast<uint32_t>(format), 2);
  Be(m, static_cast<uint32_t>(tracks.size()), 2);
  Be(m, division, 2);
  for (const std::string& t : tracks) m += Track(t);
  return m;
}

inline std::string Tempo(uint32_t delta, uint32_t usPerQuarter) {
  std::string e = VarLen(delta) + "\xFF\x51\x03";
  Be(e, usPerQuarter, 3);
  return e;
}
inline std::string EndOfTrack(uint32_t delta) { return VarLen(delta) + std::string("\xFF\x2F\x00", 3); }
// A note held for ticks; the note-off uses running status.
inline std::string Note(uint32_t delta, uint32_t ticks) {
  return VarLen(delta) + "\x90\x3C\x64" + VarLen(ticks) + std::string("\x3C\x00", 2);
}

}  // namespace soundfix
