// Recipient imports from text files, spreadsheets and the clipboard: each runs on a worker
// pool of its own while the main window is disabled; the worker hands every step that reads
// or changes a control to the user-interface thread.
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "TForm2.h"
#include "address_book_view.h"
#include "clipboard_text.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_import.h"
#include "recipient_model.h"

namespace {

// These user messages are stored as UTF-8 and converted with QString::fromUtf8 where they are
// shown.
const char kTooMany[] = "本系统每次最多只能发送三万个号码，您导入的号码过多";
const char kNoSpreadsheet[] = "您系统未安装MS-EXCEL";
const char kSheetTooLarge[] = "文件读取失败，该文件过大或内容过多，无法导入！";
const char kSheetDamaged[] = "文件读取失败，该文件已损坏或不是有效的Excel文件！";
const char kUnreadable[] = "文件读取失败，请确认文件存在并且可以读取！";
const char kTooLarge[] = "文件过大，无法导入：文本文件不能超过128MB！";
const char kBadInterval[] = "验证号码间隔必须是大于0的整数！";
const char kFailed[] = "导入号码失败";
const char kClipboardSilent[] = "剪切板没有响应，无法读取剪切板内容，请稍后再试！";
const char kClipboardTooLarge[] = "剪切板内容过大，无法导入：剪切板文本不能超过128MB！";
// Entries handed to the list per step, so that the window paints between steps.
constexpr size_t kSlice = 4000;

// The first text goes up before reading and the second after reading, when entries start going
// into the list.
struct SourceTexts {
  const char* first;
  const char* second;
};

// What the user is told of a text file that was not read.
QString TextRefusal(const TextRead& r) {
  // Ok never reaches here, because the caller asks only after a failed read; it and Unreadable get
  // the generic message.
  switch (r.status) {
    case TextStatus::TooLarge: return QString::fromUtf8(kTooLarge);
    case TextStatus::Unheld:
      return QStringLiteral("文件第%1行的字符%2无法用GBK编码表示，文件未导入！")
          .arg(r.line)
          .arg(gbk::NamedCharacter(r.codePoint));
    case TextStatus::BadUtf8:
      return QStringLiteral("文件以UTF-8标记开头，但第%1行不是有效的UTF-8文本，文件未导入！").arg(r.line);
    case TextStatus::BadUtf16:
      return QStringLiteral("文件以UTF-16标记开头，但第%1行不是有效的UTF-16文本，文件未导入！").arg(r.line);
    case TextStatus::NotText:
      return QStringLiteral("文件第%1行既不是有效的GBK文本，也不是有效的UTF-8文本，文件未导入！").arg(r.line);
    case TextStatus::Ok:
    case TextStatus::Unreadable: break;
  }
  return QString::fromUtf8(kUnreadable);
}

SourceTexts TextsOf(ImportSource s) {
  switch (s) {
    case ImportSource::TextLines:
    case ImportSource::TextNumbers:
      return {"开始读取文本文件，请稍候........", "文件读取完毕，开始导入号码，请稍候........"};
    case ImportSource::Spreadsheet:
      return {"开始读取Excel文件，请稍候........", "Excel文件读取完毕，开始导入号码，请稍候........"};
    case ImportSource::Clipboard:
      return {"开始读取剪切板内容，请稍候........", "剪切板内容读取完毕，开始导入号码，请稍候........"};
  }
  // This is reached only for a value outside the four sources.
  return {"", ""};
}

// Raised in the worker when the window goes away while the import runs.
struct ImportCancelled : std::runtime_error {
  ImportCancelled() : std::runtime_error("the import was ended") {}
};

// Keeps the main window open while an import runs.
class CloseGuard : public QObject {
 public:
  CloseGuard(TForm2* form) : QObject(form), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The guard is installed on the form itself, so only the form's own close is refused while an
    // import runs.
    if (watched == form_ && event->type() == QEvent::Close && form_->ImportRunning()) {
      event->ignore();
      return true;
    }
    return false;
  }

 private:
  TForm2* form_;
};

}  // namespace

// What the worker and the user-interface thread share about the running import.
struct ImportBridge {
  // The mutex guards cancelled, refused, failure and each UI step's finished flag. The condition
  // variable wakes the worker when a step finishes or the import is ended.
  std::mutex lock;
  std::condition_variable done;
  bool cancelled = false;
  ImportSource source = ImportSource::TextLines;
  TThreadsPool* pool = nullptr;  // the import's pool; its events name it as their sender
  RecipientControls target;
  bool clipboardOnX = false;  // the clipboard is read through a display connection of the worker's
  bool refused = false;  // the limit refused the batch
  QString failure;       // what went wrong; empty when nothing did
};

void TForm2::BuildImports() {
  // The 100 ms timer steps the progress bar while the source is read, before the real range is
  // known.
  Timer1 = new ui::VclTimer(this, 100);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  // The dialog uses the filter that StartImportRun set and preselects the last chosen file.
  OpenDialog1Execute = [this](QString* chosen) {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(bookview::DialogFilter(OpenDialog1Filter));
    if (!OpenDialog1FileName.isEmpty()) dialog.selectFile(OpenDialog1FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *chosen = dialog.selectedFiles().first();
    return true;
  };
  installEventFilter(new CloseGuard(this));
  ChainImportMenu();
}

void TForm2::ChainImportMenu() {
  auto previous = SourceMenuHook;
  // The four import items start a run; every other item goes to the hook that was in place before.
  SourceMenuHook = [this, previous](QAction* item, const RecipientControls& c) {
    if (item == N2)
      N2Click();
    else if (item == N5)
      N5Click();
    else if (item == N33)
      N33Click();
    else if (item == N6)
      N6Click();
    else if (previous)
      previous(item, c);
  };
}

void TForm2::N2Click() { StartImportRun(static_cast<int>(ImportSource::TextLines)); }
void TForm2::N5Click() { StartImportRun(static_cast<int>(ImportSource::TextNumbers)); }
void TForm2::N33Click() { StartImportRun(static_cast<int>(ImportSource::Spreadsheet)); }
void TForm2::N6Click() { StartImportRun(static_cast<int>(ImportSource::Clipboard)); }

void TForm2::Timer1Timer() {
  RecipientControls c;
  // The timer does nothing once no import is running.
  if (!importBridge_) return;
  c = importBridge_->target;
  QProgressBar* bar = c.ProgressBar;
  // The bar wraps from its maximum back to 0; with range 0 to 100, a value of 100 becomes 0.
  bar->setValue(bar->value() == bar->maximum() ? 0 : bar->value() + 1);
}

void TForm2::StartImportRun(int sourceNumber) {
  const auto source = static_cast<ImportSource>(sourceNumber);
  // A non-null pool means a run is in progress; only CompleteImport and EndImports reset it.
  if (ImportPool) return;  // one import at a time
  RecipientControls c;
  if (!TargetTab(&c) || !VerificationPrecheck(c)) return;
  std::string argument;  // the clipboard is read by the worker
  if (source != ImportSource::Clipboard) {
    OpenDialog1Filter = source == ImportSource::Spreadsheet ? QStringLiteral("文本文件(*.xls)|*.xls|所有文件(*.*)|*.*")
                                                            : QStringLiteral("文本文件(*.txt)|*.txt");
    QString chosen;
    if (!OpenDialog1Execute || !OpenDialog1Execute(&chosen)) return;
    OpenDialog1FileName = chosen;
    argument = chosen.toUtf8().toStdString();  // a path stays in the system's encoding
  }

  // A fresh lock, pool and bridge are made for each run.
  ImportLock = std::make_unique<TCriticalSection>();
  ImportPool = std::make_unique<TThreadsPool>();
  importBridge_ = std::make_shared<ImportBridge>();
  importBridge_->source = source;
  importBridge_->pool = ImportPool.get();
  importBridge_->target = c;
  importBridge_->clipboardOnX = ui::ClipboardOnX();
  using Worker = void (TForm2::*)(TThreadsPool*, TWorkItem*, TProcessorThread*);
  using Completion = void (TForm2::*)(TThreadsPool*, TEmptyKind);
  // Both tables are indexed by the source number, so TextLines, TextNumbers, Spreadsheet and
  // Clipboard must have the values 0 to 3 in that order.
  static const Worker workers[] = {&TForm2::TxtImportProcessRequest, &TForm2::TxtExtractProcessRequest,
                                   &TForm2::ExcelProcessRequest, &TForm2::ClipboardProcessRequest};
  static const Completion completions[] = {&TForm2::TxtImportQueueEmpty, &TForm2::TxtExtractQueueEmpty,
                                           &TForm2::ExcelQueueEmpty, &TForm2::ClipboardQueueEmpty};
  const Worker worker = workers[sourceNumber];
  const Completion completion = completions[sourceNumber];
  ImportPool->OnProcessRequest = [this, worker](TThreadsPool* s, TWorkItem* w, TProcessorThread* t) {
    (this->*worker)(s, w, t);
  };
  ImportPool->OnQueueEmpty = [this, completion](TThreadsPool* s, TEmptyKind k) { (this->*completion)(s, k); };
  // At most five threads are allowed, but only one request is queued.
  ImportPool->ThreadsMax = 5;
  ImportPool->ThreadsMin = 1;

  auto request = std::make_unique<TWorkItem>();
  request->Str6 = std::move(argument);
  // If the request cannot be queued, CompleteImport reports the failure at once and clears the
  // run's state. The window has not been disabled yet.
  if (!ImportPool->AddRequest(request, true)) {
    importBridge_->failure = QStringLiteral("导入号码出错：无法启动导入线程");
    CompleteImport(importBridge_);
    return;
  }
  // The bar runs 0 to 100 on the timer until the worker sets the real range.
  c.ProgressBar->setRange(0, 100);
  c.ProgressBar->setValue(0);
  c.ProgressBar->show();
  Timer1->SetEnabled(true);
  // Disabling the main window keeps the user away from controls the worker reaches through
  // OnUiThread.
  setEnabled(false);
}

void TForm2::TxtImportProcessRequest(TThreadsPool*, TWorkItem* WorkItem, TProcessorThread*) {
  // The four workers differ only in the source number they pass; the pool and thread arguments are
  // unused.
  RunImportWorker(static_cast<int>(ImportSource::TextLines), WorkItem->Str6);
}
void TForm2::TxtExtractProcessRequest(TThreadsPool*, TWorkItem* WorkItem, TProcessorThread*) {
  RunImportWorker(static_cast<int>(ImportSource::TextNumbers), WorkItem->Str6);
}
void TForm2::ExcelProcessRequest(TThreadsPool*, TWorkItem* WorkItem, TProcessorThread*) {
  RunImportWorker(static_cast<int>(ImportSource::Spreadsheet), WorkItem->Str6);
}
void TForm2::ClipboardProcessRequest(TThreadsPool*, TWorkItem* WorkItem, TProcessorThread*) {
  RunImportWorker(static_cast<int>(ImportSource::Clipboard), WorkItem->Str6);
}

void TForm2::TxtImportQueueEmpty(TThreadsPool* Sender, TEmptyKind EmptyKind) {
  // Only ekProcessingFinished posts completion; any other empty kind is ignored.
  if (EmptyKind == ekProcessingFinished) PostImportCompletion(Sender);
}
void TForm2::TxtExtractQueueEmpty(TThreadsPool* Sender, TEmptyKind EmptyKind) {
  if (EmptyKind == ekProcessingFinished) PostImportCompletion(Sender);
}
void TForm2::ExcelQueueEmpty(TThreadsPool* Sender, TEmptyKind EmptyKind) {
  if (EmptyKind == ekProcessingFinished) PostImportCompletion(Sender);
}
void TForm2::ClipboardQueueEmpty(TThreadsPool* Sender, TEmptyKind EmptyKind) {
  if (EmptyKind == ekProcessingFinished) PostImportCompletion(Sender);
}

// Runs STEP on the user-interface thread and blocks the worker until it finishes. It must be
// called from a worker thread, because on the user-interface thread the queued call could never
// run while the thread waits.
void TForm2::OnUiThread(const std::function<void()>& step) {
  const std::shared_ptr<ImportBridge> b = importBridge_;
  struct Call {
    std::function<void()> step;
    bool finished = false;
    std::exception_ptr error;
  };
  auto call = std::make_shared<Call>();
  call->step = step;
  std::unique_lock<std::mutex> lk(b->lock);
  // The check is made under the lock, so an import ended before posting throws at once.
  if (b->cancelled) throw ImportCancelled();
  QMetaObject::invokeMethod(
      this,
      [b, call] {
        {
          std::lock_guard<std::mutex> guard(b->lock);
          // When the import was ended after posting, the step is skipped. The worker is woken by
          // EndImports' notify and throws.
          if (b->cancelled) return;  // the worker has gone; its step may refer to it
        }
        // An exception from the step is captured and rethrown in the worker, so it reaches
        // RunImportWorker's handler.
        try {
          call->step();
        } catch (...) {
          call->error = std::current_exception();
        }
        std::lock_guard<std::mutex> guard(b->lock);
        call->finished = true;
        b->done.notify_all();
      },
      Qt::QueuedConnection);
  // The wait releases the lock, which lets the posted call check cancelled and set finished.
  b->done.wait(lk, [&] { return call->finished || b->cancelled; });
  // Cancellation wins only when the step has not finished.
  if (!call->finished) throw ImportCancelled();
  if (call->error) std::rethrow_exception(call->error);
}

void TForm2::RunImportWorker(int sourceNumber, const std::string& argument) {
  const auto source = static_cast<ImportSource>(sourceNumber);
  // A copy of the shared pointer is held, so the bridge outlives EndImports' reset.
  const std::shared_ptr<ImportBridge> b = importBridge_;
  const RecipientControls c = b->target;
  const SourceTexts texts = TextsOf(source);
  std::unique_lock<TCriticalSection> hold;
  // File sources hold ImportLock for the whole run; the clipboard source does not.
  if (source != ImportSource::Clipboard) hold = std::unique_lock<TCriticalSection>(*ImportLock);
  // The message is recorded under the lock. Since fail returns void, "return fail(...)" ends the
  // worker, and CompleteImport later shows the message.
  auto fail = [&](const QString& why) {
    std::lock_guard<std::mutex> lk(b->lock);
    b->failure = why;
  };
  try {
    OnUiThread([&] { c.StatusLabel->setText(QString::fromUtf8(texts.first)); });

    std::vector<std::string> candidates;
    const bool textSource = source == ImportSource::TextLines || source == ImportSource::TextNumbers;
    TextCandidates text;  // a text file's candidates, taken out once the limit has passed them
    if (textSource) {
      const TextRead read = ReadTextCandidates(argument, source, &text);
      // Any status other than Ok becomes the message that TextRefusal builds.
      if (read.status != TextStatus::Ok) return fail(TextRefusal(read));
    } else if (source == ImportSource::Spreadsheet) {
      // Every outcome other than Read ends the run with its own message.
      switch (ReadSheetCandidates(argument, &candidates)) {
        case SheetRead::Read: break;
        case SheetRead::Unreadable: return fail(QString::fromUtf8(kNoSpreadsheet));
        case SheetRead::TooLarge: return fail(QString::fromUtf8(kSheetTooLarge));
        case SheetRead::Crashed: return fail(QString::fromUtf8(kSheetDamaged));
      }
    } else {
      // Digits are the same bytes in UTF-8 as in GBK: the numbers are found in the UTF-8 text.
      std::string text;
      ui::ClipboardRead got = ui::ClipboardRead::Text;
      // On X the clipboard is read by the worker, waiting up to ClipboardWaitMs and taking at most
      // kImportFileCap bytes. Otherwise the Qt clipboard is read on the user-interface thread.
      if (b->clipboardOnX) {
        got = ui::ReadXClipboardText(&text, ClipboardWaitMs, static_cast<size_t>(kImportFileCap));
      } else {
        QString shown;
        OnUiThread([&] { shown = QApplication::clipboard()->text(); });
        text = shown.toStdString();
      }
      // NoAnswer and TooLarge can only come from the X read, since got otherwise stays Text.
      if (got == ui::ClipboardRead::NoAnswer) return fail(QString::fromUtf8(kClipboardSilent));
      if (got == ui::ClipboardRead::TooLarge) return fail(QString::fromUtf8(kClipboardTooLarge));
      candidates = NumberCandidates(text);
    }

    VerificationSetting v;
    // The settings live in controls, so they are read on the user-interface thread.
    OnUiThread([&] { v = Verification(c); });
    long long interval = 0;
    if (!ImportInterval(v, &interval)) return fail(QString::fromUtf8(kBadInterval));
    const size_t n = textSource ? text.size() : candidates.size();
    // Over the limit, the controls are updated here and refused is set. CompleteImport then skips
    // its own status update and shows kTooMany in a box.
    if (!ImportWithinLimit(n, v, interval)) {
      OnUiThread([&] {
        c.StatusLabel->setText(QString::fromUtf8(kTooMany));
        UpdateCount(c);
        c.ProgressBar->hide();
        Timer1->SetEnabled(false);
        UpdateSendButton(c);
      });
      std::lock_guard<std::mutex> lk(b->lock);
      b->refused = true;
      return;
    }
    // The text candidates become strings only after the limit passes, and the TextCandidates is
    // replaced by an empty one.
    if (textSource) {
      candidates = text.Strings();
      text = TextCandidates();
    }
    const long long maximum = ImportProgressMax(n, v, interval);
    OnUiThread([&] {
      c.StatusLabel->setText(QString::fromUtf8(texts.second));
      // The timer stops here; from now on the bar shows real progress up to maximum.
      Timer1->SetEnabled(false);
      c.ProgressBar->setRange(0, static_cast<int>(maximum));
      c.ProgressBar->setValue(0);
    });

    // The entries are moved, never copied, from the file's lines to the list.
    Batch batch = BuildImportBatch(std::move(candidates), source, v, interval);
    const size_t total = batch.entries.size();
    // The loop runs once even with no entries, so the bar still reaches progressSteps. With 10000
    // entries the slices are 0 to 4000, 4000 to 8000 and 8000 to 10000, and the loop breaks when
    // end reaches total.
    for (size_t at = 0; at < total || at == 0; at += kSlice) {
      const size_t end = std::min(total, at + kSlice);
      std::vector<std::string> slice(
          std::make_move_iterator(batch.entries.begin() + static_cast<std::ptrdiff_t>(at)),
          std::make_move_iterator(batch.entries.begin() + static_cast<std::ptrdiff_t>(end)));
      // Progress is proportional to the entries handed over. With progressSteps 300, total 10000
      // and end 4000, it is 120. The product is taken in long long, and the value is clamped to
      // maximum below.
      const long long progress = total ? static_cast<long long>(batch.progressSteps) * static_cast<long long>(end) /
                                             static_cast<long long>(total)
                                       : batch.progressSteps;
      // The lambda captures slice by reference, which holds because OnUiThread waits for it.
      OnUiThread([&] {
        c.Model->Append(std::move(slice));
        c.ProgressBar->setValue(static_cast<int>(std::min(progress, maximum)));
      });
      if (end == total) break;
    }
  } catch (const ImportCancelled&) {
    throw;
  } catch (const std::exception& e) {
    fail(QStringLiteral("导入号码出错：") + QString::fromLocal8Bit(e.what()));
    throw;  // the pool logs it
  }
}

void TForm2::PostImportCompletion(TThreadsPool* pool) {
  const std::shared_ptr<ImportBridge> b = importBridge_;
  // This runs on a pool thread and ignores events from any pool but the current import's.
  if (!b || pool != b->pool) return;  // an event of some other pool
  std::lock_guard<std::mutex> lk(b->lock);
  if (b->cancelled) return;
  // The bridge goes with the call, so a completion that arrives late is recognised as stale.
  QMetaObject::invokeMethod(this, [this, b] { CompleteImport(b); }, Qt::QueuedConnection);
}

void TForm2::CompleteImport(std::shared_ptr<ImportBridge> b) {
  // A bridge that is not the current one means the import has already been completed or ended.
  if (!b || b != importBridge_) return;  // that import has completed already
  const RecipientControls& c = b->target;
  bool refused;
  QString failure;
  {
    // Both values are copied under the lock so the worker's last writes are seen.
    std::lock_guard<std::mutex> lk(b->lock);
    refused = b->refused;
    failure = b->failure;
  }
  Timer1->SetEnabled(false);
  // On a refusal the worker has already set the status, count and bar.
  if (!refused) {
    if (failure.isEmpty()) {
      c.CountLabel->setText(QStringLiteral("当前发送%1个对象,已经过滤重复号码").arg(c.Model->Count()));
      c.StatusLabel->setText(QStringLiteral("导入号码完毕"));
    } else {
      UpdateCount(c);
      c.StatusLabel->setText(QString::fromUtf8(kFailed));
    }
    UpdateSendButton(c);
    c.ProgressBar->hide();
  }
  setEnabled(true);
  ImportPool.reset();  // its worker has returned; this waits for its thread to end
  // The lock is reset after the pool, when no worker thread can still hold it.
  ImportLock.reset();
  importBridge_.reset();
  // The boxes are shown last, after the pool, lock and bridge are cleared.
  if (refused)
    ui::MessageBox(this, QString::fromUtf8(kTooMany), QStringLiteral("提醒"));
  else if (!failure.isEmpty())
    ui::MessageBox(this, failure, QStringLiteral("提醒"));
}

void TForm2::EndImports() {
  if (importBridge_) {
    std::lock_guard<std::mutex> lk(importBridge_->lock);
    // Setting cancelled under the lock makes any posted UI step skip itself. It also wakes a
    // worker waiting in OnUiThread, so that worker throws instead of waiting.
    importBridge_->cancelled = true;
    importBridge_->done.notify_all();
  }
  // The pool reset waits for the worker, and a CompleteImport still queued then finds no bridge
  // and returns.
  ImportPool.reset();
  ImportLock.reset();
  importBridge_.reset();
}
