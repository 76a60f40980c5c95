/*
 * Converts between AMR-NB storage files and 8000 Hz 16-bit mono WAV through the opencore encoder
 * and decoder, and parses the converter's command line. Run reads the input under a size cap. For
 * wav2amr it goes ReadPcmWav, then EncodeAmr, then one WriteFile. For amr2wav it goes
 * CheckAmrForWav, then WriteWavOfAmr, which streams DecodeAmrFrames into chunked writes to a
 * temporary file and renames it over the output. DecodeAmrFrames is the one frame walk behind both
 * DecodeAmr and WriteWavOfAmr; every encode or decode call creates and frees its own codec state.
 */
#include "amr_codec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "riff.h"
#include "safe_file.h"

namespace wta {

namespace {
// The index of a name here is the mode number that ModeFromName returns and EncodeAmr casts to the
// encoder's Mode.
constexpr const char* kModes[8] = {"MR475", "MR515", "MR59", "MR67", "MR74", "MR795", "MR102", "MR122"};
// Read limit for wav2amr input: 512 MiB.
constexpr int64_t kInputCap = 512LL << 20;
// Written to the output file in pieces of about this size.
constexpr size_t kWriteChunk = 64 * 1024;

const char kUsage[] =
    "usage: wta wav2amr <input.wav> <output.amr> <MR475|MR515|MR59|MR67|MR74|MR795|MR102|MR122>\n"
    "       wta amr2wav <input.amr> <output.wav>";

// Why the frame walk stopped, as the messages say it.
std::string FrameFault(const std::string& amr, amr::FrameError e, int64_t at) {
  switch (e) {
    case amr::FrameError::kNone: return std::string();
    case amr::FrameError::kNoMagic: return "not an AMR file (no \"#!AMR\" header)";
    case amr::FrameError::kBadType:
      // The frame type is bits 3..6 of the frame's first byte; a byte 0x44 gives (0x44 >> 3) &
      // 0x0f = 8. This relies on at pointing inside amr.
      return "bad frame type " + std::to_string((static_cast<unsigned char>(amr[static_cast<size_t>(at)]) >> 3) & 0x0f) +
             " at byte " + std::to_string(at);
    case amr::FrameError::kCutOff: return "frame cut off at byte " + std::to_string(at);
  }
  // Reached only for a value outside the enumerators.
  return std::string();
}

}  // namespace

// Exact, case-sensitive match; a name that matches nothing yields -1.
int ModeFromName(const std::string& name) {
  for (int i = 0; i < 8; ++i)
    if (name == kModes[i]) return i;
  return -1;
}

std::string EncodeAmr(const int16_t* samples, size_t count, int mode) {
  std::string out(amr::kMagic, kMagicBytes);
  void* enc = Encoder_Interface_init(0);
  // Rounds up. With count 400 there are 3 frames, and the last holds 80 samples plus 80 zeros.
  // With count 0 there are no frames and the output is only the magic.
  const size_t frames = (count + kFrameSamples - 1) / kFrameSamples;
  // Only a capacity hint; the actual bytes appended come from each Encode call.
  out.reserve(out.size() + frames * static_cast<size_t>(amr::FrameBytes(mode)));
  short frame[kFrameSamples];
  unsigned char buf[64];
  for (size_t f = 0; f < frames; ++f) {
    const size_t at = f * kFrameSamples;
    const size_t n = count - at < kFrameSamples ? count - at : kFrameSamples;
    std::memcpy(frame, samples + at, n * sizeof(short));
    if (n < kFrameSamples) std::memset(frame + n, 0, (kFrameSamples - n) * sizeof(short));
    // A frame whose returned length is not positive is left out of the output.
    const int len = Encoder_Interface_Encode(enc, static_cast<Mode>(mode), frame, buf, 0);
    if (len > 0) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  }
  Encoder_Interface_exit(enc);
  return out;
}

bool DecodeAmrFrames(const std::string& amr, const std::function<bool(const int16_t*)>& sink,
                     std::string* error) {
  // Checks the size before compare so that a short input is refused as not AMR.
  if (amr.size() < static_cast<size_t>(kMagicBytes) || amr.compare(0, kMagicBytes, amr::kMagic) != 0) {
    *error = FrameFault(amr, amr::FrameError::kNoMagic, 0);
    return false;
  }
  void* dec = Decoder_Interface_init();
  size_t pos = kMagicBytes;
  short pcm[kFrameSamples];
  bool ok = true;
  while (pos < amr.size()) {
    // FrameBytes gives 0 for an unusable type. The size includes this header byte, since pos
    // advances by it.
    const int size = amr::FrameBytes((static_cast<unsigned char>(amr[pos]) >> 3) & 0x0f);
    // The type is judged before the length. A frame that runs past the end of amr is refused
    // before the decoder can read beyond it.
    const amr::FrameError e = size == 0 ? amr::FrameError::kBadType
                              : pos + static_cast<size_t>(size) > amr.size() ? amr::FrameError::kCutOff
                                                                             : amr::FrameError::kNone;
    if (e != amr::FrameError::kNone) {
      *error = FrameFault(amr, e, static_cast<int64_t>(pos));
      ok = false;
      break;
    }
    Decoder_Interface_Decode(dec, reinterpret_cast<const unsigned char*>(amr.data() + pos), pcm, 0);
    // pcm is reused for every frame, so the sink must copy the samples before returning.
    if (!sink(pcm)) {
      *error = "stopped at byte " + std::to_string(pos);
      ok = false;
      break;
    }
    pos += static_cast<size_t>(size);
  }
  // Reached on every path after init, including faults and stops, so the decoder is always freed.
  Decoder_Interface_exit(dec);
  return ok;
}

bool DecodeAmr(const std::string& amr, std::vector<int16_t>* samples, std::string* error) {
  // On failure samples keep the frames decoded before the fault.
  samples->clear();
  return DecodeAmrFrames(
      amr,
      [samples](const int16_t* pcm) {
        samples->insert(samples->end(), pcm, pcm + kFrameSamples);
        return true;
      },
      error);
}

bool CheckAmrForWav(const std::string& amr, int64_t maxPcmBytes, int64_t* frames, std::string* error) {
  int64_t at = 0;
  // at receives the byte position of any fault, for the message.
  const amr::FrameError e = amr::CountFrames(amr, frames, &at);
  if (e != amr::FrameError::kNone) {
    *error = FrameFault(amr, e, at);
    return false;
  }
  // The second bound keeps the data size plus the 44-byte header within the 32-bit RIFF size
  // fields; the uint32_t cast on the header line depends on it.
  if (amr::PcmBytes(*frames) > maxPcmBytes || amr::PcmBytes(*frames) > UINT32_MAX - riff::kHeader44) {
    *error = "the sound would exceed " + std::to_string(maxPcmBytes >> 20) + " MiB (" + std::to_string(*frames) +
             " frames)";
    return false;
  }
  return true;
}

bool WriteWavOfAmr(const std::string& amr, const std::string& out, int64_t maxPcmBytes, std::string* error) {
  int64_t frames = 0;
  if (!CheckAmrForWav(amr, maxPcmBytes, &frames, error)) return false;
  std::string temp;
  const int fd = safefile::OpenTempBeside(out, &temp);
  if (fd < 0) {
    *error = std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
    return false;
  }
  // Used only while fd is open. It closes fd and removes the temporary file so that out stays
  // untouched.
  auto fail = [&](const std::string& what) {
    *error = what + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  // The header goes first with its final data size, which is known from the frame count, so
  // nothing has to be patched afterwards.
  std::string buf = riff::Header44(riff::kVoiceFormat, static_cast<uint32_t>(amr::PcmBytes(frames)));
  // The buffer is flushed once it reaches kWriteChunk, so it never holds more than a chunk plus
  // one frame.
  buf.reserve(kWriteChunk + amr::kFramePcmBytes);
  bool written = true;
  std::string decodeError;
  const bool decoded = DecodeAmrFrames(
      amr,
      [&](const int16_t* pcm) {
        const size_t n = buf.size();
        buf.resize(n + amr::kFramePcmBytes);
        for (int i = 0; i < kFrameSamples; ++i) riff::PutLe16(&buf[n + 2 * static_cast<size_t>(i)], static_cast<uint16_t>(pcm[i]));
        // With the 44-byte header, 204 frames make 65324 bytes and are kept. The 205th makes
        // 65644, which reaches 65536 and is written.
        if (buf.size() < kWriteChunk) return true;
        written = safefile::WriteAll(fd, buf);
        buf.clear();
        // A failed write returns false, which stops the decode.
        return written;
      },
      &decodeError);
  // The frames were checked, so only a failed write stops the decode.
  if (!written || !decoded || !safefile::WriteAll(fd, buf)) return fail("cannot write it");
  // Syncs before the rename, so that out is never replaced by data that has not reached the disk.
  if (::fsync(fd) != 0) return fail("cannot flush it");
  // Handled apart from fail, which would close fd a second time.
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    *error = std::string("cannot flush it: ") + std::strerror(errno);
    return false;
  }
  // The temporary file sits beside out, on the same filesystem, so the rename replaces out in one
  // step.
  if (::rename(temp.c_str(), out.c_str()) != 0) {
    *error = std::string("cannot replace it: ") + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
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
  // Format tag 1 is uncompressed PCM.
  if (f.formatTag != 1 || f.channels != 1 || f.samplesPerSec != 8000 || f.bitsPerSample != 16) {
    *error = "need 8000 Hz 16-bit mono PCM, got format " + std::to_string(f.formatTag) + ", " +
             std::to_string(f.channels) + " channel(s), " + std::to_string(f.samplesPerSec) + " Hz, " +
             std::to_string(f.bitsPerSample) + " bits";
    return false;
  }
  // An odd trailing data byte is dropped: a dataSize of 7 gives 3 samples.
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
  // Stores the message and hands back the status, so each check can return fail(...) directly.
  auto fail = [message](int status, const std::string& m) {
    *message = m;
    return status;
  };
  const bool toAmr = !args.empty() && args[0] == "wav2amr";
  const bool toWav = !args.empty() && args[0] == "amr2wav";
  // wav2amr takes 4 arguments and amr2wav 3; anything else gets the usage text with status 2.
  if ((!toAmr && !toWav) || args.size() != (toAmr ? 4u : 3u)) return fail(2, kUsage);
  const std::string& in = args[1];
  const std::string& out = args[2];
  if (in.empty() || out.empty()) return fail(2, kUsage);
  int mode = 0;
  // mode is set inside the condition; for amr2wav it stays 0 and is not used.
  if (toAmr && (mode = ModeFromName(args[3])) < 0) return fail(2, "unknown mode " + args[3] + "\n" + kUsage);

  std::string bytes, error;
  if (toWav) {
    // No frame is larger than 32 bytes, so a file longer than this holds more frames than
    // the cap allows and is refused unread.
    const int64_t inputCap = kMagicBytes + kMaxPcmBytes / amr::kFramePcmBytes * 32;
    struct stat st;
    int64_t frames = 0;
    // For example, 67108864 / 320 = 209715 frames, times 32 gives 6710880 bytes plus the magic. If
    // stat fails or the path is not a regular file, the read below still applies the cap.
    if (::stat(in.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > inputCap)
      return fail(1, in + ": the sound would exceed " + std::to_string(kMaxPcmBytes >> 20) + " MiB");
    if (!safefile::ReadRegularFile(in, inputCap, true, &bytes)) return fail(1, in + ": cannot read the file");
    // Checked here as well as inside WriteWavOfAmr, so that a bad frame is reported under the
    // input's name rather than the output's.
    if (!CheckAmrForWav(bytes, kMaxPcmBytes, &frames, &error)) return fail(1, in + ": " + error);
    if (!WriteWavOfAmr(bytes, out, kMaxPcmBytes, &error)) return fail(1, out + ": " + error);
    return 0;
  }
  if (!safefile::ReadRegularFile(in, kInputCap, true, &bytes)) return fail(1, in + ": cannot read the file");
  std::vector<int16_t> pcm;
  if (!ReadPcmWav(bytes, &pcm, &error)) return fail(1, in + ": " + error);
  // The whole sound is encoded in memory and then written in one call.
  const std::string result = EncodeAmr(pcm.data(), pcm.size(), mode);
  if (!safefile::WriteFile(out, result, &error)) return fail(1, out + ": " + error);
  return 0;
}

}  // namespace wta
