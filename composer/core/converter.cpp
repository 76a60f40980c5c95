#include "converter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "app_paths.h"

namespace {
constexpr int kHeaderBytes[2] = {6, 44};  // "#!AMR\n"; a 16-byte-format WAV header
constexpr int kDetailCap = 400;

QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

bool RunConverter(const std::string& wavPath, const std::string& amrPath, int direction, std::string* detail,
                  const std::function<void()>& pump, int limitMs) {
  auto fail = [detail](const QString& why) {
    if (detail) *detail = why.left(kDetailCap).toStdString();
    return false;
  };
  const bool toAmr = direction == 1;
  const QString program = Q(AppFile("wta"));
  const QStringList args = toAmr ? QStringList{"wav2amr", Q(wavPath), Q(amrPath), "MR102"}
                                 : QStringList{"amr2wav", Q(amrPath), Q(wavPath)};
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args, QIODevice::ReadOnly);
  if (!p.waitForStarted(10000)) return fail(QStringLiteral("cannot start ") + program + ": " + p.errorString());
  QElapsedTimer clock;
  clock.start();
  while (!p.waitForFinished(20)) {
    if (p.state() == QProcess::NotRunning) break;
    if (clock.elapsed() > limitMs) {
      p.kill();
      p.waitForFinished(5000);
      return fail(QStringLiteral("the converter did not finish within %1 s").arg(limitMs / 1000));
    }
    if (pump) pump();
  }
  const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  if (p.exitStatus() != QProcess::NormalExit) return fail(QStringLiteral("the converter stopped abnormally"));
  if (p.exitCode() != 0)
    return fail(said.isEmpty() ? QStringLiteral("the converter failed (exit status %1)").arg(p.exitCode()) : said);
  const QFileInfo out(Q(toAmr ? amrPath : wavPath));
  if (!out.isFile() || out.size() <= kHeaderBytes[toAmr ? 0 : 1])
    return fail(QStringLiteral("the converter wrote no sound to ") + out.filePath());
  return true;
}
