#include "amr_codec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cstring>

#include "riff.h"
#include "safe_file.h"

namespace wta {

const char kMagic[] = "#!AMR\n";

namespace {
constexpr const char* kModes[8] = {"MR475", "MR515", "MR59", "MR67", "MR74", "MR795", "MR102", "MR122"};
// Stored frame sizes by frame type, header byte included (speech 0..7, SID 8, no data 15;
// the others are not used by AMR-NB).
constexpr int kFrameBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
constexpr int64_t kInputCap = 512LL << 20;

const char kUsage[] =
    "usage: wta wav2amr <input.wav> <output.amr> <MR475|MR515|MR59|MR67|MR74|MR795|MR102|MR122>\n"
    "       wta amr2wav <input.amr> <output.wav>";
}  // namespace

int ModeFromName(const std::string& name) {
  for (int i = 0; i < 8; ++i)
    if (name == kModes[i]) return i;
  return -1;
}

int FrameBytes(int frameType) { return frameType >= 0 && frameType < 16 ? kFrameBytes[frameType] : 0; }

std::string EncodeAmr(const int16_t* samples, size_t count, int mode) {
  std::string out(kMagic, kMagicBytes);
  void* enc = Encoder_Interface_init(0);
  const size_t frames = (count + kFrameSamples - 1) / kFrameSamples;
  out.reserve(out.size() + frames * static_cast<size_t>(kFrameBytes[mode]));
  short frame[kFrameSamples];
  unsigned char buf[64];
  for (size_t f = 0; f < frames; ++f) {
    const size_t at = f * kFrameSamples;
    const size_t n = count - at < kFrameSamples ? count - at : kFrameSamples;
    std::memcpy(frame, samples + at, n * sizeof(short));
    if (n < kFrameSamples) std::memset(frame + n, 0, (kFrameSamples - n) * sizeof(short));
    const int len = Encoder_Interface_Encode(enc, static_cast<Mode>(mode), frame, buf, 0);
    if (len > 0) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  }
  Encoder_Interface_exit(enc);
  return out;
}

bool DecodeAmr(const std::string& amr, std::vector<int16_t>* samples, std::string* error) {
  if (amr.size() < kMagicBytes || amr.compare(0, kMagicBytes, kMagic) != 0) {
    *error = "not an AMR file (no \"#!AMR\" header)";
    return false;
  }
  samples->clear();
  void* dec = Decoder_Interface_init();
  size_t pos = kMagicBytes;
  short pcm[kFrameSamples];
  bool ok = true;
  while (pos < amr.size()) {
    const int type = (static_cast<unsigned char>(amr[pos]) >> 3) & 0x0f;
    const int size = kFrameBytes[type];
    if (size == 0) {
      *error = "bad frame type " + std::to_string(type) + " at byte " + std::to_string(pos);
      ok = false;
      break;
    }
    if (pos + static_cast<size_t>(size) > amr.size()) {
      *error = "frame cut off at byte " + std::to_string(pos);
      ok = false;
      break;
    }
    Decoder_Interface_Decode(dec, reinterpret_cast<const unsigned char*>(amr.data() + pos), pcm, 0);
    samples->insert(samples->end(), pcm, pcm + kFrameSamples);
    pos += static_cast<size_t>(size);
  }
  Decoder_Interface_exit(dec);
  return ok;
}

bool ReadPcmWav(const std::string& bytes, std::vector<int16_t>* samples, std::string* error) {
  riff::WaveLayout w;
  switch (riff::FindWaveLayout(bytes, &w)) {
    case riff::WaveError::kNone: break;
    case riff::WaveError::kNotWave: *error = "not a WAV file"; return false;
    case riff::WaveError::kNoFormat:
    case riff::WaveError::kBadFormat: *error = "no usable format chunk"; return false;
    case riff::WaveError::kNoData: *error = "no data chunk"; return false;
  }
  const riff::WaveFormat& f = w.format;
  if (f.formatTag != 1 || f.channels != 1 || f.samplesPerSec != 8000 || f.bitsPerSample != 16) {
    *error = "need 8000 Hz 16-bit mono PCM, got format " + std::to_string(f.formatTag) + ", " +
             std::to_string(f.channels) + " channel(s), " + std::to_string(f.samplesPerSec) + " Hz, " +
             std::to_string(f.bitsPerSample) + " bits";
    return false;
  }
  const size_t n = static_cast<size_t>(w.dataSize / 2);
  samples->resize(n);
  const char* p = bytes.data() + w.dataOffset;
  for (size_t i = 0; i < n; ++i) (*samples)[i] = static_cast<int16_t>(riff::GetLe16(p + 2 * i));
  return true;
}

std::string PcmWav(const std::vector<int16_t>& samples) {
  std::string out = riff::Header44(riff::kVoiceFormat, static_cast<uint32_t>(samples.size() * 2));
  const size_t at = out.size();
  out.resize(at + samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) riff::PutLe16(&out[at + 2 * i], static_cast<uint16_t>(samples[i]));
  return out;
}

int Run(const std::vector<std::string>& argsIn, std::string* message) {
  // The composer's command line for the WAV copies ends with a blank; it passes it as an
  // argument of its own, which says nothing.
  std::vector<std::string> args = argsIn;
  while (!args.empty() && args.back().find_first_not_of(' ') == std::string::npos) args.pop_back();
  auto fail = [message](int status, const std::string& m) {
    *message = m;
    return status;
  };
  const bool toAmr = !args.empty() && args[0] == "wav2amr";
  const bool toWav = !args.empty() && args[0] == "amr2wav";
  if ((!toAmr && !toWav) || args.size() != (toAmr ? 4u : 3u)) return fail(2, kUsage);
  const std::string& in = args[1];
  const std::string& out = args[2];
  if (in.empty() || out.empty()) return fail(2, kUsage);
  int mode = 0;
  if (toAmr && (mode = ModeFromName(args[3])) < 0) return fail(2, "unknown mode " + args[3] + "\n" + kUsage);

  std::string bytes;
  if (!safefile::ReadRegularFile(in, kInputCap, true, &bytes)) return fail(1, in + ": cannot read the file");
  std::string result, error;
  std::vector<int16_t> pcm;
  if (toAmr) {
    if (!ReadPcmWav(bytes, &pcm, &error)) return fail(1, in + ": " + error);
    result = EncodeAmr(pcm.data(), pcm.size(), mode);
  } else {
    if (!DecodeAmr(bytes, &pcm, &error)) return fail(1, in + ": " + error);
    result = PcmWav(pcm);
  }
  if (!safefile::WriteFile(out, result, &error)) return fail(1, out + ": " + error);
  return 0;
}

}  // namespace wta
