#pragma once
// The updater's one window: finishes or undoes an update that ended midway, fetches the
// release notice, downloads the release archive on a worker while the bar sweeps, and
// checks and extracts it over the installation on a worker, the notice values recorded in
// the same commit.
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <memory>
#include <string>

#include "release_notice.h"
#include "TMyThread.h"
#include "update_commit.h"
#include "updater_core.h"
#include "vcl_timer.h"

class TForm1 : public QWidget {
 public:
  // folder: the installation folder (the executable's own by default).
  explicit TForm1(const std::string& folder = std::string(), updater::Deps deps = updater::RealDeps(),
                  QWidget* parent = nullptr);
  ~TForm1() override;

  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  ui::VclTimer* Timer1 = nullptr;

  void FormCreate();
  void Timer1Timer();
  // One download of url into file; true only on success. Runs on the worker.
  bool DownloadFile(const std::string& url, const std::string& file,
                    const std::function<bool()>& cancelled) const;

  // True once the program has ended (the caller then leaves the message loop or never
  // enters it).
  bool Ended() const { return ended_; }
  const std::string& ServiceHost() const { return serviceHost_; }
  TMyThread* Worker() const { return worker_.get(); }

 protected:
  // Closing the window ends the program: the download is abandoned, nothing is extracted
  // or stored.
  void closeEvent(QCloseEvent* e) override;

 private:
  void StartDownload();
  void StartExtraction();
  void ExtractionTick();
  void EndProgram();
  int Message(const QString& text, const QString& caption = QStringLiteral("提醒"));

  std::string folder_;
  updater::Deps deps_;
  extract::UpdateLock lock_;  // held for the whole run
  notice::NoticeStore noticeIni_;
  notice::ReleaseNotice replyLines_;
  std::string serviceHost_;
  std::unique_ptr<TMyThread> worker_;     // the download
  std::unique_ptr<TMyThread> extractor_;  // the check and extraction, once downloaded
  bool ended_ = false;
};
