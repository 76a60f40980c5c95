/*
 * Runs the outside converter as a child process and waits for it by polling. RunConverter builds
 * the argument vector, and AwaitConverter starts it through a Converter and pauses on a PollClock
 * until stop(), the converter's end, settled() or the time limit. ConverterFailureText turns that
 * end into the user's message, and RunConverter then requires an output file longer than its
 * header. ProcessConverter notes the temporary names beside the output before the start and
 * removes only new ones once the process is gone. The limit helpers turn AMR bytes or a WAV size
 * into a time limit.
 */
#include "converter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "amr_frames.h"
#include "app_paths.h"
#include "input_drop.h"

namespace {

// Index 0 is for an AMR output and index 1 for a WAV output; an output no longer than its header
// holds no sound.
constexpr int kHeaderBytes[2] = {6, 44};  // "#!AMR\n"; a 16-byte-format WAV header
constexpr int kSaidCap = 400;             // what is kept of the converter's error output
constexpr int kRunPollMs = 20;
constexpr int kStartWaitMs = 10000;
constexpr int kEndWaitMs = 3000;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The names beside output that a write through a temporary file would use ("OUT.tmpXXXXXX").
std::vector<std::string> TempsBeside(const std::string& output) {
  // A name matches only when it is the prefix plus exactly six characters: for output "a.wav",
  // "a.wav.tmpAbC123" matches but "a.wav.tmp1" does not. An empty output gives no names.
  std::vector<std::string> out;
  if (output.empty()) return out;
  namespace fs = std::filesystem;
  const fs::path path(output);
  const std::string prefix = path.filename().string() + ".tmp";
  std::error_code ec;
  // An error from the directory iterator ends the scan quietly, so an unreadable folder gives no
  // names. An output without a folder is looked for in ".".
  for (fs::directory_iterator it(path.has_parent_path() ? path.parent_path() : fs::path("."), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      out.push_back(it->path().string());
  }
  // Sorted, so that RemoveLeftovers can binary_search the names taken before the start.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

ProcessConverter::ProcessConverter() = default;

ProcessConverter::~ProcessConverter() { End(); }

bool ProcessConverter::Start(const std::vector<std::string>& argv, std::string* error) {
  // Ends a previous run and removes its leftovers before output_ and said_ are replaced.
  End();
  said_.clear();
  if (argv.empty()) return false;
  // For "wta VERB IN OUT ...", argv[3] is OUT; with fewer than four arguments there is no output
  // whose temporaries are watched.
  output_ = argv.size() > 3 ? argv[3] : std::string();
  // Taken before the start, so that temporaries standing beforehand are never removed.
  tempsBefore_ = TempsBeside(output_);
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->setStandardOutputFile(QProcess::nullDevice());
  // Taken as it arrives: what is beyond the part kept is dropped, never buffered.
  QObject::connect(process_.get(), &QProcess::readyReadStandardError, [this] { KeepErrorOutput(); });
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << Q(argv[i]);
  process_->start(Q(argv[0]), args, QIODevice::ReadOnly);
  // On failure process_ is reset, so Exited() then reports true and Succeeded() false.
  if (!process_->waitForStarted(kStartWaitMs)) {
    if (error) *error = (Q(argv[0]) + ": " + process_->errorString()).toStdString();
    process_->kill();
    process_.reset();
    return false;
  }
  return true;
}

void ProcessConverter::KeepErrorOutput() {
  if (!process_) return;
  // Everything is read even when the cap is reached, so the pipe never fills and stalls the
  // converter.
  const QByteArray more = process_->readAllStandardError();  // read, so it never piles up
  // Only the room left is appended: with 390 bytes kept and a 50-byte chunk, 10 bytes are added.
  if (said_.size() < static_cast<size_t>(kSaidCap))
    said_.append(more.constData(), std::min<size_t>(more.size(), kSaidCap - said_.size()));
}

bool ProcessConverter::Exited() {
  if (!process_) return true;
  // A zero wait lets Qt take in a pending exit without blocking. The error output is then drained
  // so that its last words are kept.
  if (process_->state() != QProcess::NotRunning) process_->waitForFinished(0);
  KeepErrorOutput();
  if (process_->state() != QProcess::NotRunning) return false;
  // Leftovers are removed only once the process is seen gone, so a file it is still writing is
  // never taken from under it.
  RemoveLeftovers();
  return true;
}

void ProcessConverter::RemoveLeftovers() {
  for (const std::string& t : TempsBeside(output_))
    if (!std::binary_search(tempsBefore_.begin(), tempsBefore_.end(), t)) std::remove(t.c_str());
  output_.clear();  // once
}

bool ProcessConverter::Succeeded(std::string* detail) {
  if (!process_ || !Exited()) return false;
  const bool ok = process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0;
  if (!ok && detail) {
    const QString said = QString::fromLocal8Bit(said_.c_str()).trimmed();
    // The converter's own error output is preferred; the fixed text tells a crash from a nonzero
    // exit code.
    const QString plain = process_->exitStatus() == QProcess::CrashExit
                              ? QStringLiteral("声音转换程序异常终止")
                              : QStringLiteral("声音转换程序出错（退出码 %1）").arg(process_->exitCode());
    *detail = (said.isEmpty() ? plain : said).toStdString();
  }
  return ok;
}

void ProcessConverter::End() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    // Kills the process and waits up to 3 s for it, then removes what it left.
    process_->kill();
    process_->waitForFinished(kEndWaitMs);
  }
  RemoveLeftovers();
}

void EventLoopClock::Pause(int ms) { ui::DropUserInput::Pause(ms); }

// A static timer started at the first call, so times count from the first call of any
// EventLoopClock.
int64_t EventLoopClock::NowMs() {
  static QElapsedTimer since;
  if (!since.isValid()) since.start();
  return since.elapsed();
}

int64_t AmrSoundMs(const std::string& amrBytes) {
  int64_t frames = 0;
  // Leniently: without the magic, and a byte of a reserved type as a frame, for an upper bound.
  size_t at = amrBytes.compare(0, amr::kMagicBytes, amr::kMagic) == 0 ? amr::kMagicBytes : 0;
  while (at < amrBytes.size()) {
    const int bytes = amr::FrameBytes((static_cast<unsigned char>(amrBytes[at]) >> 3) & 0x0F);
    at += bytes > 0 ? static_cast<size_t>(bytes) : 1;
    ++frames;
  }
  return frames * kAmrFrameMs;
}

int64_t AmrToWavLimitMs(const std::string& amrBytes, int64_t extraBytes) {
  // A negative extraBytes counts as 0. A minute of AMR gives 10000 + 60000 / 20 = 13000 ms. The
  // sound is capped at 4194304 ms, so no limit exceeds 10000 + 209715 ms.
  const int64_t soundMs = AmrSoundMs(amrBytes) + std::max<int64_t>(0, extraBytes) * kAmrFrameMs;
  return kConverterStartMs + std::min(soundMs, kMaxConvertedSoundMs) / kDecodeShare;
}

int64_t WavToAmrLimitMs(int64_t wavBytes) {
  constexpr int64_t kBytesPerMs = 16;  // 8000 Hz, 16 bits, mono
  // The whole file size counts as sound. A 60 s WAV of 960000 bytes gives 60000 ms, and 10000 +
  // 60000 / 5 = 22000 ms.
  const int64_t soundMs = wavBytes > 0 ? wavBytes / kBytesPerMs : 0;
  return kConverterStartMs + std::min(soundMs, kMaxConvertedSoundMs) / kEncodeShare;
}

ConvertWait AwaitConverter(Converter& converter, PollClock& clock, const std::vector<std::string>& argv,
                           int64_t limitMs, int pollMs, const std::function<bool()>& stop,
                           const std::function<bool()>& settled) {
  ConvertWait w;
  // A failed start returns the default kNotStarted, with the reason in detail.
  if (!converter.Start(argv, &w.detail)) return w;
  // The clock starts after Start, so the time spent starting does not count against limitMs.
  const int64_t start = clock.NowMs();
  for (;;) {
    clock.Pause(pollMs);
    ++w.polls;
    // stop() is checked before the converter's end, so a closed window wins even when the
    // converter ended in the same pause.
    if (stop && stop()) {
      converter.End();
      w.end = ConvertEnd::kInterrupted;
      return w;
    }
    // Its end first: what stands once it has ended is final.
    if (converter.Exited()) {
      w.end = ConvertEnd::kExited;
      return w;
    }
    // settled() is asked only while the converter still runs.
    if (settled && settled()) {
      converter.End();
      w.end = ConvertEnd::kSettled;
      return w;
    }
    // The limit is checked last, so a converter that ends during the final pause counts as exited
    // rather than overrun.
    if (clock.NowMs() - start >= limitMs) {
      converter.End();
      w.end = ConvertEnd::kOverran;
      return w;
    }
  }
}

std::string ConverterFailureText(const ConvertWait& wait, Converter& converter, int64_t limitMs) {
  switch (wait.end) {
    case ConvertEnd::kNotStarted:
      return "无法启动声音转换程序：" + wait.detail;
    case ConvertEnd::kOverran:
      // Rounds the limit to whole seconds, with at least 1: 22000 ms shows 22 and 400 ms shows 1.
      return QStringLiteral("声音转换程序在%1秒内没有完成，已被停止")
          .arg(std::max<int64_t>(1, (limitMs + 500) / 1000))
          .toStdString();
    case ConvertEnd::kExited: {
      std::string why;
      // Succeeded() fills why only on failure, so a success gives empty text.
      return converter.Succeeded(&why) ? std::string() : why;
    }
    case ConvertEnd::kSettled:
    case ConvertEnd::kInterrupted:
      return std::string();
  }
  // Reached only for a value outside the listed enumerators.
  return std::string();
}

bool RunConverter(const std::string& wavPath, const std::string& amrPath, int direction, Converter& converter,
                  PollClock& clock, int64_t limitMs, const std::function<bool()>& stop, std::string* detail,
                  ConvertEnd* end) {
  const bool toAmr = direction == 1;
  // argv[3] is the output in both directions (the AMR file when encoding, the WAV file when
  // decoding), which is what ProcessConverter watches for temporaries.
  const std::vector<std::string> argv = toAmr ? std::vector<std::string>{AppFile("wta"), "wav2amr", wavPath, amrPath, "MR102"}
                                              : std::vector<std::string>{AppFile("wta"), "amr2wav", amrPath, wavPath};
  // No settled rule is passed, so the wait ends only by stop(), the converter's end or the limit.
  const ConvertWait w = AwaitConverter(converter, clock, argv, limitMs, kRunPollMs, stop);
  if (end) *end = w.end;
  if (detail) detail->clear();
  // An interruption returns false with detail left empty.
  if (w.end == ConvertEnd::kInterrupted) return false;
  const std::string failure = ConverterFailureText(w, converter, limitMs);
  if (!failure.empty()) {
    if (detail) *detail = failure;
    return false;
  }
  const QFileInfo out(Q(toAmr ? amrPath : wavPath));
  // Even after status 0, an output that is missing, not a regular file, or no longer than its
  // header counts as a failure.
  if (!out.isFile() || out.size() <= kHeaderBytes[toAmr ? 0 : 1]) {
    if (detail) *detail = "声音转换程序没有生成声音文件：" + out.filePath().toStdString();
    return false;
  }
  return true;
}
