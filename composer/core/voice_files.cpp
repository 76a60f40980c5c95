#include "voice_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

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
  header.resize(kHeaderBytes);
  std::string wav = header;
  wav.append(rec, kDataSizeAt, std::string::npos);
  riff::PutLe32(&wav[4], static_cast<uint32_t>(wav.size() - 8));
  return safefile::WriteFile(out, wav, error);
}

bool ReserveTempBeside(const std::string& path, std::string* temp) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  // A new file gets 0644 less the umask, as the safe write gives it; a file it replaces
  // keeps its own mode.
  struct stat st;
  const bool replaces = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = path + ".tmp";
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (replaces) (void)::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    *temp = name;
    return true;
  }
  return false;
}

}  // namespace voice
