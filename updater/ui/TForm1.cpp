#include "TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QIcon>

#include "gbk.h"
#include "image_file.h"
#include "msgbox.h"
#include "update_commit.h"
#include "suite_app.h"
#include "window_util.h"

TForm1::TForm1(const std::string& folder, updater::Deps deps, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      folder_(folder.empty() ? ui::ExecutableFolder().toStdString() : folder),
      deps_(std::move(deps)) {
  setFixedSize(354, 84);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(9);
  setFont(f);
  Label1 = new QLabel(QStringLiteral("正在升级软件，请稍候......."), this);
  Label1->move(8, 8);
  Label1->resize(338, 16);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setGeometry(8, 32, 336, 25);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Timer1 = new ui::VclTimer(this, 50);
  Timer1->SetEnabled(false);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  FormCreate();
}

TForm1::~TForm1() {
  extractor_.reset();
  worker_.reset();
}

int TForm1::Message(const QString& text, const QString& caption) {
  return ui::MessageBox(this, text, caption, ui::MsgButtons::Ok, ui::MsgIcon::Question);
}

void TForm1::EndProgram() {
  ended_ = true;
  if (Timer1) Timer1->SetEnabled(false);
  close();
  QCoreApplication::quit();
}

void TForm1::closeEvent(QCloseEvent* e) {
  e->accept();
  if (ended_) return;
  if (worker_) worker_->Cancel();
  if (extractor_) {
    // The extraction stops unless it is already putting the files in place (the notice
    // store with them). The window goes at once; the wait covers the removal of what was
    // staged.
    extractor_->Cancel();
    hide();
    extractor_->wait();
  }
  EndProgram();
}

void TForm1::FormCreate() {
  ui::CentreOnScreen(this);
  const QIcon icon = ui::ReadIconFile(QString::fromStdString(folder_ + "/ico/Sms.ico"));
  if (!icon.isNull() && !icon.availableSizes().isEmpty()) QApplication::setWindowIcon(icon);

  // One updater at a time; what an update that ended midway left is finished or undone
  // before anything is read.
  if (!lock_.TryLock(folder_)) {
    Message(QStringLiteral("升级程序已在运行。"));
    EndProgram();
    return;
  }
  extract::RepairUpdate(folder_, true);

  // A store that cannot be read would be taken for one without a version and then
  // saved over: the updater stops instead.
  IniStore company;
  const char* unreadable = !noticeIni_.Load(folder_ + "/Notice_info.ini")      ? "Notice_info.ini"
                           : !company.LoadFile(folder_ + "/Company_Info.ini") ? "Company_Info.ini"
                                                                              : nullptr;
  if (unreadable) {
    Message(QStringLiteral("无法读取%1，升级已停止。").arg(QString::fromLatin1(unreadable)));
    EndProgram();
    return;
  }
  std::string brand;
  if (updater::BrandCaption(company, &brand)) {
    QString caption = gbk::ToUnicode(brand) + QStringLiteral("下载器");
    setWindowTitle(caption);
    ui::SetApplicationTitle(caption);
  }
  serviceHost_ = updater::ServiceHostFrom(company);

  std::string body;
  bool fetched = !serviceHost_.empty() && deps_.fetchNotice &&
                 deps_.fetchNotice(serviceHost_ + "softweb/message.txt", &body);
  replyLines_ = notice::ReleaseNotice::Parse(fetched ? body : std::string());
  // An empty notice or one without a version decides nothing: it counts as a failed fetch.
  if (!fetched || !replyLines_.Usable()) {
    Message(QStringLiteral("网络异常，请检查网络！"));
    EndProgram();
    return;
  }
  if (noticeIni_.Has("Version") &&
      !notice::UpgradeDue(noticeIni_.Read("Version"), replyLines_.Value("Version"))) {
    Message(QStringLiteral("当前已经是最新版本，系统不用升级"));
    EndProgram();
    return;
  }
  // The new version is recorded only after a successful extraction, so that a failed
  // download or extraction leaves the offer standing.
  StartDownload();
}

void TForm1::StartDownload() {
  ProgressBar1->setMaximum(100);
  Timer1->SetEnabled(true);
  worker_ = std::make_unique<TMyThread>(
      [this, url = serviceHost_ + "softweb/update/zq.rar", file = folder_ + "/update.rar"](
          const std::function<bool()>& cancelled) { return DownloadFile(url, file, cancelled); });
  worker_->start();
}

// The archive is checked and extracted on a worker so that the window keeps painting;
// the timer goes on polling with the bar full.
// The notice values go into the store in the same commit as the files, so that the
// recorded version is always the installed one.
void TForm1::StartExtraction() {
  notice::NoticeStore next = noticeIni_;
  next.StorePairs(replyLines_, notice::KeptByUpdater);
  const updater::Files alongside = {{"Notice_info.ini", next.Ini().SaveText()}};
  extractor_ = std::make_unique<TMyThread>([this, alongside](const std::function<bool()>& cancelled) {
    std::string error;
    return deps_.extractArchive &&
           deps_.extractArchive(folder_ + "/update.rar", folder_, alongside, &error, cancelled);
  });
  extractor_->start();
}

bool TForm1::DownloadFile(const std::string& url, const std::string& file,
                          const std::function<bool()>& cancelled) const {
  try {
    return deps_.downloadFile && deps_.downloadFile(url, file, cancelled);
  } catch (...) {
    return false;
  }
}

void TForm1::Timer1Timer() {
  if (ended_) return;
  if (extractor_) {
    ExtractionTick();
    return;
  }
  DownloadState state = worker_ ? worker_->State() : DownloadState::kFailed;
  if (state == DownloadState::kRunning) {
    if (ProgressBar1->value() == ProgressBar1->maximum()) {
      ProgressBar1->setValue(0);
    } else {
      ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
    return;
  }
  ProgressBar1->setValue(ProgressBar1->maximum());
  if (state == DownloadState::kFailed) {
    Timer1->SetEnabled(false);
    Message(QStringLiteral("网络异常，下在更新文件失败，请检查网络！"));
    EndProgram();
    return;
  }
  StartExtraction();
}

void TForm1::ExtractionTick() {
  DownloadState state = extractor_->State();
  if (state == DownloadState::kRunning) return;
  Timer1->SetEnabled(false);
  if (state == DownloadState::kFailed) {
    replyLines_ = notice::ReleaseNotice();
    Message(QStringLiteral("软件解压失败，请手动解压update.rar文件"));
    EndProgram();
    return;
  }
  Label1->setText(QStringLiteral("恭喜,软件升级成功!"));
  replyLines_ = notice::ReleaseNotice();
  Message(QStringLiteral("软件升级成功"), QStringLiteral("恭喜"));
  EndProgram();
}
