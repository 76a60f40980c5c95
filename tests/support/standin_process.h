#pragma once
// The stand-in service as its own process on a free loopback port, for window tests.
#include <QProcess>
#include <QStringList>

namespace testsupport {

class Standin {
 public:
  // Starts the service with the seed file and any further options; false when it does not come up.
  bool Start(const QString& seed, const QStringList& options = {}) {
    proc_.setProgram(QStringLiteral(SUITE_BINARY_DIR "/tools/standin/standin"));
    proc_.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), seed} +
                       options);
    proc_.start();
    if (!proc_.waitForStarted(5000)) return false;
    while (!proc_.canReadLine())
      if (!proc_.waitForReadyRead(5000)) return false;
    const QByteArray line = proc_.readLine().trimmed();
    if (!line.startsWith("port ")) return false;
    port_ = line.mid(5).toInt();
    return port_ > 0;
  }
  ~Standin() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.terminate();
      proc_.waitForFinished(3000);
    }
  }
  int Port() const { return port_; }

 private:
  QProcess proc_;
  int port_ = 0;
};

}  // namespace testsupport
