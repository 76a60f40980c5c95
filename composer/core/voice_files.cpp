/*
 * Measures the voice recording and rebuilds a WAV from it by splicing a 40-byte header before the
 * recording's bytes from offset 42.
 */
#include "voice_files.h"

#include <unistd.h>

#include "riff.h"
#include "safe_file.h"

namespace voice {

const char kRecordingFile[] = "Temp.wd";
const char kHeaderFile[] = "wh.dat";
const char kWavFile[] = "CurR.dat";
const char kAmrFile[] = "CurR.amr";

namespace {
constexpr int64_t kRecordingCap = 64 << 20;  // far above 60 s (960 KB)
constexpr int kDataSizeAt = 42;               // in the recording
}  // namespace

int RecordedSeconds(int64_t fileSize) {
  // Example: 46 + 32000 bytes gives 2 seconds, 46 + 31999 bytes gives 1; a file of 46 bytes or
  // fewer gives 0.
  if (fileSize <= riff::kHeader46) return 0;
  return static_cast<int>((fileSize - riff::kHeader46) / kBytesPerSecond);
}

std::string BuiltInHeader() { return riff::Header44(riff::kVoiceFormat, 0).substr(0, kHeaderBytes); }

bool RebuildWav(const std::string& recordingPath, const std::string& headerPath, const std::string& out,
                std::string* error) {
  std::string rec;
  if (!safefile::ReadRegularFile(recordingPath, kRecordingCap, false, &rec) ||
      rec.size() < static_cast<size_t>(riff::kHeader46)) {
    if (error) *error = "cannot read " + recordingPath;
    return false;
  }
  std::string header;
  if (!safefile::ReadRegularFile(headerPath, 1 << 20, false, &header) || header.size() < kHeaderBytes)
    header = BuiltInHeader();
  // The template is cut to 40 bytes whatever its length; the built-in one is used when it is
  // unreadable or shorter.
  header.resize(kHeaderBytes);
  std::string wav = header;
  wav.append(rec, kDataSizeAt, std::string::npos);
  // Example: a recording of 46 + 16000 bytes yields 40 + 16004 bytes, and the RIFF size written at
  // byte 4 is 16036.
  riff::PutLe32(&wav[4], static_cast<uint32_t>(wav.size() - 8));
  return safefile::WriteFile(out, wav, error);
}

bool ReserveTempBeside(const std::string& path, std::string* temp) {
  const int fd = safefile::OpenTempBeside(path, temp);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace voice
